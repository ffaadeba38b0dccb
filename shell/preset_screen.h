// The screen a view lays converted pages out to, from the user-agent preset it presents.
#pragma once

#include "settings/presets.h"
#include "web/device_screen.h"

#include <string_view>

namespace lanyou::shell {

// The preset's screen (none for the PC preset).
web::DeviceScreen preset_screen(const settings::Preset& preset);
// The screen of the preset whose user agent is `user_agent`; none for any other user agent.
web::DeviceScreen screen_for_user_agent(std::string_view user_agent);

}  // namespace lanyou::shell
