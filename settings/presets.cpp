// Turns preset numbers into user agents and keeps the two current values the shell reads.
// Start at UserAgentFor; load_current_user_agent is the start-up path into it.
#include "settings/presets.h"

#include <charconv>
#include <system_error>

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

// The user agent of preset `number` (the first preset's for a number out of range); a preset in
// range also becomes the current label.
std::string preset_user_agent(int number) {
  const Preset* preset = preset_numbered(number);
  if (!preset) return kPresets[0].user_agent;
  current_preset_label() = preset->label;
  return preset->user_agent;
}

}  // namespace

std::string UserAgentFor(IniFile& settings, int number) {
  settings.write(kSettingSection, kPresetKey, std::to_string(number));
  return preset_user_agent(number);
}

std::string UserAgentFor(int number) {
  IniFile settings(settings_file_path());
  return UserAgentFor(settings, number);
}

bool is_pc_user_agent(std::string_view user_agent) {
  const Preset* preset = preset_for_user_agent(user_agent);
  return preset && preset->number == kPcPresetNumber;
}

const Preset* preset_for_user_agent(std::string_view user_agent) {
  for (const Preset& preset : kPresets) {
    if (user_agent == preset.user_agent) return &preset;
  }
  return nullptr;
}

const Preset* preset_numbered(int number) {
  if (number < 1 || number > static_cast<int>(kPresets.size())) return nullptr;
  return &kPresets[static_cast<std::size_t>(number - 1)];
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
  try {
    set_current_user_agent(UserAgentFor(settings, number.value_or(1)));
  } catch (const std::system_error&) {
    // A settings file that cannot be written (IniFile::problem says why) leaves the preset as
    // read, unstored.
    set_current_user_agent(preset_user_agent(number.value_or(1)));
  }
}

}  // namespace lanyou::settings
