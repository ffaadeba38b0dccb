// Finds the executable's folder and chooses where the settings file lives.
// Start at settings_file_path_for: it holds the whole rule; the other two functions feed it.
#include "settings/app_paths.h"

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace lanyou::settings {
namespace {

std::string env_value(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? std::string() : std::string(value);
}

std::filesystem::path read_exe_dir() {
  std::error_code error;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::filesystem::current_path();
  return exe.parent_path();
}

}  // namespace

const std::filesystem::path& ExePath() {
  // The executable's folder cannot change while the program runs, so it is read once.
  static const std::filesystem::path exe_dir = read_exe_dir();
  return exe_dir;
}

std::filesystem::path settings_file_path_for(const std::filesystem::path& exe_dir, const std::string& xdg_config_home,
                                             const std::string& home) {
  // A folder we may write into is needed: every write replaces the file through a temporary
  // file beside it.
  if (::access(exe_dir.c_str(), W_OK | X_OK) == 0) return exe_dir / kSettingsFileName;

  std::filesystem::path config_home;
  if (!xdg_config_home.empty() && std::filesystem::path(xdg_config_home).is_absolute()) {
    config_home = xdg_config_home;
  } else {
    config_home = std::filesystem::path(home.empty() ? "/" : home) / ".config";
  }
  std::filesystem::path folder = config_home / "lanyou";
  // A folder that cannot be made (a file has its name, say) still gives the path: the settings
  // file there reads as the defaults, and IniFile::problem says why.
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  return folder / kSettingsFileName;
}

std::filesystem::path settings_file_path() {
  return settings_file_path_for(ExePath(), env_value("XDG_CONFIG_HOME"), env_value("HOME"));
}

}  // namespace lanyou::settings
