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
  // The card screen of the device the preset presents, in CSS pixels: the device's own screen
  // pixels times kScreenScale. 0 where the device has no fixed screen (a PC's window), and for a
  // height where the page scrolls in the window.
  int screen_width;
  int screen_height;
};

// A phone's pixel was much smaller than a PC's: drawn pixel for pixel, its pages read like small
// print on a PC. The screens below are the devices' pixels times 1.25, at which the converted
// pages' 15px text breaks its lines about where the phones' own smaller fonts did.
inline constexpr double kScreenScale = 1.25;

constexpr int scaled_screen_pixels(int device_pixels) { return static_cast<int>(device_pixels * kScreenScale); }

// In the order the settings dialog lists them. Preset 1 is also the fallback for every other number.
inline constexpr std::array<Preset, 6> kPresets{{
    // Nokia N90 (Series 60 2.8): 352 x 416 pixels.
    {1, "诺基亚手机", "NokiaN90-1/3.0535.4.3 Series60/2.8 Profile/MIDP-2.0 Configuration/CLDC-1.1",
     scaled_screen_pixels(352), scaled_screen_pixels(416)},
    // HTC's first Android phone, the HTC Dream (T-Mobile G1): 320 x 480 pixels.
    {2, "HTC安卓手机", "Opera/9.80 (Series 60; Opera Mini/5.1.22784/22.394; U; en) Presto/2.5.25 Version/10.54",
     scaled_screen_pixels(320), scaled_screen_pixels(480)},
    // Sony Ericsson M600i (UIQ 3): 240 x 320 pixels.
    {3, "索尼爱立信", "SonyEricssonM600i/R100 Profile/MIDP-2.0 Configuration/CLDC-1.1", scaled_screen_pixels(240),
     scaled_screen_pixels(320)},
    // The first iPhone (iPhone OS 1): 320 x 480 pixels.
    {4, "苹果IPHONE",
     "Mozilla/5.0 (iPhone; U; CPU like Mac OS X; en) AppleWebKit/420+ (KHTML, like Gecko) Version/3.0 "
     "Mobile/1A543a Safari/419.3",
     scaled_screen_pixels(320), scaled_screen_pixels(480)},
    // The first iPad (iPhone OS 3.2): 768 x 1024 pixels, held upright.
    {5, "苹果IPAD", "Mozilla/5.0(iPad; U; CPU iPhone OS 3_2 like Mac OS X; en-us) AppleWebKit/531.21.10",
     scaled_screen_pixels(768), scaled_screen_pixels(1024)},
    // A PC: the page's own column in the window (style/main.css), as before.
    {6, "岚柚浏览器(电脑)",
     "Mozilla/4.0 (compatible; MSIE 8 expand lanyoubrowser 1.0; Windows NT 6.1; Trident/4.0; SLCC2; "
     ".NET CLR 2.0.50727; .NET CLR 3.5.30729; .NET CLR 3.0.30729; Media Center PC 6.0)",
     0, 0},
}};

// The preset that presents the browser as a PC; the others present it as a phone or a tablet.
inline constexpr int kPcPresetNumber = 6;

// True when `user_agent` is the PC preset's, exactly as a tab of that preset sends it.
bool is_pc_user_agent(std::string_view user_agent);

// The preset whose user agent is exactly `user_agent`, or null for any other text.
const Preset* preset_for_user_agent(std::string_view user_agent);

// Preset `number`, or null for a number outside 1 to 6.
const Preset* preset_numbered(int number);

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
