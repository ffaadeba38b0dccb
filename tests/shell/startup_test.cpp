// Start-up of the real window: one active tab on the home page, the address box showing it.
#include "tests/shell/shell_fixture.h"

#include "settings/app_paths.h"
#include "settings/ini_file.h"
#include "settings/presets.h"
#include "service/heartbeat.h"
#include "service/process_control.h"

#include <filesystem>
#include <fstream>

namespace lanyou::shell::window_tests {
namespace {

using StartupTest = ShellTest;

TEST_F(StartupTest, LeavesOneActiveTabOnTheHomePage) {
  open_window(server_.url("/wap"));
  EXPECT_FALSE(ui().SettingsUnsaved().get_visible());
  EXPECT_EQ(form_->page_count(), 1);
  EXPECT_EQ(form_->active_index(), 0);
  ASSERT_TRUE(wait_until_loaded(server_.url("/wap")));
  EXPECT_EQ(ui().IEAddress1().get_entry()->get_text(), server_.url("/wap"));
  EXPECT_EQ(form_->page_count(), 1);
  EXPECT_EQ(requests_for("/wap").size(), 1u);
}

TEST_F(StartupTest, TheFirstTabSendsTheStoredPresetsUserAgent) {
  // Written before the window opens, because the first tab takes its user agent during start-up.
  // The stored number counts from one and the array from zero, so "4" selects kPresets[3].
  settings::IniFile(options_.settings_file).write(settings::kSettingSection, "UAID", "4");
  open_window(server_.url("/wap"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/wap")));
  ASSERT_EQ(requests_for("/wap").size(), 1u);
  EXPECT_EQ(requests_for("/wap")[0].header("User-Agent"), settings::kPresets[3].user_agent);
}

// A folder where the settings file belongs: the window starts as usual, on the first preset,
// and a note in its status row says that the settings are not saved, and why.
TEST_F(StartupTest, AFolderAtTheSettingsPathGivesTheDefaultsAndSaysSo) {
  std::filesystem::create_directory(options_.settings_file);
  open_window(server_.url("/wap"));
  EXPECT_EQ(form_->page_count(), 1);
  ASSERT_TRUE(wait_until_loaded(server_.url("/wap")));
  ASSERT_EQ(requests_for("/wap").size(), 1u);
  EXPECT_EQ(requests_for("/wap")[0].header("User-Agent"), settings::kPresets[0].user_agent);
  EXPECT_TRUE(ui().SettingsUnsaved().get_visible());
  EXPECT_EQ(ui().SettingsUnsaved().get_text(), "设置不会保存");
  const std::string why = ui().SettingsUnsaved().get_tooltip_text();
  EXPECT_NE(why.find(options_.settings_file.string()), std::string::npos) << why;
  EXPECT_NE(why.find("it is a folder"), std::string::npos) << why;
  EXPECT_TRUE(std::filesystem::is_directory(options_.settings_file));
}

// A stand-in companion in the program's folder, under the companion name the window is given,
// that keeps a copy of the settings file as it finds it when it starts.
class CompanionStandIn {
 public:
  explicit CompanionStandIn(const StartupOptions& options)
      : program_(options.exe_dir / options.watchdog.service_executable), seen_(options.exe_dir / "companion-saw.ini") {
    std::filesystem::remove(seen_);
    std::ofstream(program_) << "#!/bin/sh\ncp '" << options.settings_file.string() << "' '" << seen_.string()
                            << ".part' && mv '" << seen_.string() << ".part' '" << seen_.string() << "'\n";
    std::filesystem::permissions(program_, std::filesystem::perms::owner_all);
  }
  ~CompanionStandIn() {
    std::filesystem::remove(program_);
    std::filesystem::remove(seen_);
  }
  const std::filesystem::path& seen() const { return seen_; }

 private:
  std::filesystem::path program_;
  std::filesystem::path seen_;
};

TEST_F(StartupTest, WritesTheHeartbeatBeforeTheCompanionStarts) {
  CompanionStandIn companion(options_);
  open_window(server_.url("/wap"));
  ASSERT_TRUE(wait_for([&] { return std::filesystem::exists(companion.seen()); }));
  const settings::IniFile seen(companion.seen());
  EXPECT_FALSE(seen.read(settings::kSettingSection, service::kTimeKey, "").empty());
  EXPECT_EQ(service::check_heartbeat(seen, service::LocalUnixSeconds(service::local_now()), 60),
            service::HeartbeatState::fresh);
}

}  // namespace
}  // namespace lanyou::shell::window_tests
