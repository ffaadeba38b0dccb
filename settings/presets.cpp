// Turns preset numbers into user agents and keeps the two current values the shell reads.
// Start at UserAgentFor; load_current_user_agent is the start-up path into it.
#include "settings/presets.h"

#include <charconv>

#include "settings/app_paths.h"

namespace lanyou::settings {
namespace {

// The program-wide current values. Only the UI thread reads or writes them.
std::string& current_user_agent() {
  static std::string value;
  return value;
}

std::string& current_preset_label() {
  static std::string value;
  return value;
}

}  // namespace

std::string UserAgentFor(IniFile& settings, int number) {
  settings.write(kSettingSection, kPresetKey, std::to_string(number));
  if (number < 1 || number > static_cast<int>(kPresets.size())) return kPresets[0].user_agent;
  const Preset& preset = kPresets[static_cast<std::size_t>(number - 1)];
  current_preset_label() = preset.label;
  return preset.user_agent;
}

std::string UserAgentFor(int number) {
  IniFile settings(settings_file_path());
  return UserAgentFor(settings, number);
}

const std::string& CurrentUserAgent() { return current_user_agent(); }

void set_current_user_agent(std::string user_agent) { current_user_agent() = std::move(user_agent); }

const std::string& CurrentPresetLabel() { return current_preset_label(); }

std::optional<int> parse_preset_number(std::string_view text) {
  int number = 0;
  const char* end = text.data() + text.size();
  auto [stop, error] = std::from_chars(text.data(), end, number);
  if (error != std::errc() || stop != end) return std::nullopt;
  return number;
}

void load_current_user_agent(IniFile& settings) {
  std::optional<int> number = parse_preset_number(settings.read(kSettingSection, kPresetKey, ""));
  set_current_user_agent(UserAgentFor(settings, number.value_or(1)));
}

}  // namespace lanyou::settings
