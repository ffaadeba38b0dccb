#include "shell/preset_screen.h"

namespace lanyou::shell {

web::DeviceScreen preset_screen(const settings::Preset& preset) { return {preset.screen_width, preset.screen_height}; }

web::DeviceScreen screen_for_user_agent(std::string_view user_agent) {
  const settings::Preset* preset = settings::preset_for_user_agent(user_agent);
  return preset ? preset_screen(*preset) : web::DeviceScreen{};
}

}  // namespace lanyou::shell
