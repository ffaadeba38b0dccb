// The six user-agent presets, the user agent new tabs get, and the start-up read of the stored choice.
// Start at UserAgentFor: the one place where a preset number becomes a user-agent string.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "settings/ini_file.h"

namespace lanyou::settings {

struct Preset {
  int number;
  const char* label;       // UTF-8, as the settings dialog lists it
  const char* user_agent;  // ASCII
};

// In the order the settings dialog lists them. Preset 1 is also the fallback for every other number.
inline constexpr std::array<Preset, 6> kPresets{{
    {1, "诺基亚手机", "NokiaN90-1/3.0535.4.3 Series60/2.8 Profile/MIDP-2.0 Configuration/CLDC-1.1"},
    {2, "HTC安卓手机", "Opera/9.80 (Series 60; Opera Mini/5.1.22784/22.394; U; en) Presto/2.5.25 Version/10.54"},
    {3, "索尼爱立信", "SonyEricssonM600i/R100 Profile/MIDP-2.0 Configuration/CLDC-1.1"},
    {4, "苹果IPHONE",
     "Mozilla/5.0 (iPhone; U; CPU like Mac OS X; en) AppleWebKit/420+ (KHTML, like Gecko) Version/3.0 "
     "Mobile/1A543a Safari/419.3"},
    {5, "苹果IPAD", "Mozilla/5.0(iPad; U; CPU iPhone OS 3_2 like Mac OS X; en-us) AppleWebKit/531.21.10"},
    {6, "岚柚浏览器(电脑)",
     "Mozilla/4.0 (compatible; MSIE 8 expand lanyoubrowser 1.0; Windows NT 6.1; Trident/4.0; SLCC2; "
     ".NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0)"},
}};

// The preset that presents the browser as a PC; the others present it as a phone or a tablet.
inline constexpr int kPcPresetNumber = 6;

// True when `user_agent` is the PC preset's, exactly as a tab of that preset sends it.
bool is_pc_user_agent(std::string_view user_agent);

// The key that stores the chosen preset number in the "setting" section.
inline constexpr const char* kPresetKey = "UAID";

// Writes `number` as "UAID" into `settings` first (whatever it is), then returns preset
// `number`'s user agent and makes its label the current one; a number outside 1 to 6 gives
// preset 1's user agent and leaves the label alone. When the write throws, nothing changes.
std::string UserAgentFor(IniFile& settings, int number);
// The same on the program's settings file (settings_file_path).
std::string UserAgentFor(int number);

// The user agent that tabs opened from now on get; empty until start-up sets it.
// These values belong to the UI thread.
const std::string& CurrentUserAgent();
void set_current_user_agent(std::string user_agent);
// The label of the preset that UserAgentFor last chose; empty until a number from 1 to 6 came.
const std::string& CurrentPresetLabel();

// "UAID" text as a preset number: optional "-", then decimal digits, within 32 bits ("06" is 6).
// Anything else (empty, blanks, "+6", "6x", out of range) gives nothing.
std::optional<int> parse_preset_number(std::string_view text);

// The start-up read: the stored "UAID" becomes CurrentUserAgent through UserAgentFor, which
// writes the number back in its normal form. A missing or non-numeric "UAID" counts as preset 1,
// so the browser always starts; a file that cannot be written (a folder there, say) leaves the
// number unstored.
void load_current_user_agent(IniFile& settings);

}  // namespace lanyou::settings
