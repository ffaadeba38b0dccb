// Start-up of the real window: one active tab on the home page, the address box showing it.
#include "tests/shell/shell_fixture.h"

#include "settings/app_paths.h"
#include "settings/ini_file.h"
#include "settings/presets.h"

namespace lanyou::shell::testing {
namespace {

using StartupTest = ShellTest;

TEST_F(StartupTest, LeavesOneActiveTabOnTheHomePage) {
  open_window(server_.url("/wap"));
  EXPECT_EQ(form_->page_count(), 1);
  EXPECT_EQ(form_->active_index(), 0);
  ASSERT_TRUE(wait_until_loaded(server_.url("/wap")));
  EXPECT_EQ(form_->IEAddress1.get_entry()->get_text(), server_.url("/wap"));
  EXPECT_EQ(form_->page_count(), 1);
  EXPECT_EQ(requests_for("/wap").size(), 1u);
}

TEST_F(StartupTest, TheFirstTabSendsTheStoredPresetsUserAgent) {
  settings::IniFile(settings::SettingsFilePath()).Write(settings::kSettingSection, "UAID", "4");
  open_window(server_.url("/wap"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/wap")));
  ASSERT_EQ(requests_for("/wap").size(), 1u);
  EXPECT_EQ(requests_for("/wap")[0].header("User-Agent"), settings::kPresets[3].user_agent);
}

}  // namespace
}  // namespace lanyou::shell::testing
