// Tests of where the settings file lives: beside the executable when that folder is writable,
// else in the per-user configuration folder. Start at SettingsFileFollowsTheWritableFolder.
#include "settings/app_paths.h"
#include "settings/ini_file.h"

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace lanyou::settings {
namespace {

TEST(AppPathsTest, ExePathIsTheFolderOfThisTestProgram) {
  EXPECT_TRUE(std::filesystem::is_regular_file(ExePath() / "settings_tests"));
}

TEST(AppPathsTest, SettingsFileFollowsTheWritableFolder) {
  test_support::TempDir folder;
  const auto exe_dir = folder.path() / "bin";
  std::filesystem::create_directory(exe_dir);
  EXPECT_EQ(settings_file_path_for(exe_dir, "", ""), exe_dir / "vuzuzuvevavuziza.ini");

  // A folder below a regular file can never be written, whoever runs the test.
  folder.write("plain", "x");
  const auto blocked = folder.path() / "plain" / "bin";
  const auto config = folder.path() / "config";
  const auto home = folder.path() / "home";
  EXPECT_EQ(settings_file_path_for(blocked, config.string(), home.string()),
            config / "lanyou" / "vuzuzuvevavuziza.ini");
  EXPECT_TRUE(std::filesystem::is_directory(config / "lanyou"));

  // Without XDG_CONFIG_HOME, or with a relative one, the folder is ~/.config/lanyou.
  for (const std::string xdg : {"", "relative/config"}) {
    SCOPED_TRACE(xdg);
    EXPECT_EQ(settings_file_path_for(blocked, xdg, home.string()),
              home / ".config" / "lanyou" / "vuzuzuvevavuziza.ini");
    EXPECT_TRUE(std::filesystem::is_directory(home / ".config" / "lanyou"));
  }

  // A file where the folder belongs: the path still comes, and the file there cannot be used.
  const auto taken = folder.path() / "taken";
  std::filesystem::create_directory(taken);
  folder.write("taken/lanyou", "x");
  const auto path = settings_file_path_for(blocked, taken.string(), home.string());
  EXPECT_EQ(path, taken / "lanyou" / "vuzuzuvevavuziza.ini");
  EXPECT_TRUE(IniFile(path).problem().has_value());
  EXPECT_EQ(IniFile(path).read("setting", "UAID", "<default>"), "<default>");
}

}  // namespace
}  // namespace lanyou::settings
