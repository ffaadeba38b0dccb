// Where the program finds its own folder and its settings file.
// Start at settings_file_path: the browser and the companion service use the same rule, so they meet at one file.
#pragma once

#include <filesystem>

namespace lanyou::settings {

// The settings file's name, beside the executable or in the per-user configuration folder.
inline constexpr const char* kSettingsFileName = "vuzuzuvevavuziza.ini";

// The folder of the running executable (read once from /proc/self/exe).
const std::filesystem::path& ExePath();

// The settings file: beside the executable when that folder is writable, else
// $XDG_CONFIG_HOME/lanyou/ (default ~/.config/lanyou/), which is created when missing.
std::filesystem::path settings_file_path();

// The same rule for a given executable folder and environment values (empty = unset); the
// fallback folder is created when it can be, and its path given either way.
std::filesystem::path settings_file_path_for(const std::filesystem::path& exe_dir, const std::string& xdg_config_home,
                                             const std::string& home);

}  // namespace lanyou::settings
