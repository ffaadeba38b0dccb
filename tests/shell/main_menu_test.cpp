// Tests of the small windows on the real main window: the settings command changes the user
// agent of tabs opened afterwards only, the about command shows its dialog modally, and the
// start-up's update check brings up its prompt beside a window that goes on working.
#include "dialogs/about.h"
#include "settings/app_paths.h"
#include "settings/ini_file.h"
#include "settings/presets.h"
#include "dialogs/settings.h"
#include "dialogs/updateinfo.h"
#include "shell/fmMain.h"
#include "tests/support/ui_wait.h"
#include "tests/shell/shell_fixture.h"

namespace lanyou::shell::window_tests {
namespace {

// The dialog window of a type among the program's windows, once it shows.
template <typename Dialog>
Dialog* visible_dialog() {
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    auto* dialog = dynamic_cast<Dialog*>(window);
    if (dialog != nullptr && dialog->get_visible()) return dialog;
  }
  return nullptr;
}

// Acts on the dialog that a modal command opens, from inside the command's modal loop.
template <typename Dialog>
sigc::connection when_dialog_shows(std::function<void(Dialog&)> action) {
  return Glib::signal_timeout().connect(
      [action = std::move(action)] {
        Dialog* dialog = visible_dialog<Dialog>();
        if (dialog == nullptr) return true;
        action(*dialog);
        return false;
      },
      20);
}

using MainMenuDialogs = ShellTest;

TEST_F(MainMenuDialogs, SettingsApplyToTabsOpenedAfterTheSave) {
  // Start-up reads the preset that an earlier run may have left in the program's settings file.
  settings::IniFile(options_.settings_file).write(settings::kSettingSection, settings::kPresetKey, "1");
  open_window(server_.url("/before"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/before")));
  const std::string old_agent = requests_for("/before").front().header("User-Agent");
  EXPECT_EQ(old_agent, settings::kPresets[0].user_agent);

  auto choose_ipad = when_dialog_shows<dialogs::TForm3>([](dialogs::TForm3& dialog) {
    dialog.ComboBox1.get_entry()->set_text("苹果IPAD");
    dialog.Button1.clicked();
  });
  form_->activate_action("win.settings");
  choose_ipad.disconnect();
  const std::string ipad = settings::kPresets[4].user_agent;
  EXPECT_EQ(settings::CurrentUserAgent(), ipad);

  form_->OpenTab(server_.url("/after"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/after")));
  EXPECT_EQ(requests_for("/after").front().header("User-Agent"), ipad);

  // The tab that was open before keeps the agent it was given.
  ui().PageControl1().set_current_page(0);
  form_->page_at(0)->Browser->reload();
  ASSERT_TRUE(wait_for([&] { return requests_for("/before").size() == 2; }));
  EXPECT_EQ(requests_for("/before").back().header("User-Agent"), old_agent);
}

TEST_F(MainMenuDialogs, AboutShowsModallyOverTheWindow) {
  open_window("about:blank");
  bool modal = false;
  std::string title;
  auto close_about = when_dialog_shows<dialogs::TForm4>([&](dialogs::TForm4& dialog) {
    modal = dialog.get_modal() && dialog.get_transient_for() == form_.get();
    title = dialog.get_title();
    dialog.hide();
  });
  form_->activate_action("win.about");
  close_about.disconnect();
  EXPECT_TRUE(modal);
  EXPECT_EQ(title, "关于岚柚浏览器 ZENOVIK");
}

using StartUp = ShellTest;

TEST_F(StartUp, ANewerVersionBringsUpThePromptOnceBesideAUsableWindow) {
  test_support::OriginServer version_page([](const test_support::Request&) {
    test_support::Response reply;
    reply.body = "Ver:Beta 1.0.1";
    return reply;
  });
  options_.version_url = version_page.url("/vororovuzozud/version.php");
  open_window("about:blank");
  // Every way out of the prompt ends the program, this test with it, so the test is over well
  // before the prompt's five seconds are.
  ASSERT_TRUE(wait_for([] { return visible_dialog<dialogs::TForm5>() != nullptr; }, 3s));
  wait_for([] { return false; }, 300ms);
  int prompts = 0;
  for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
    if (dynamic_cast<dialogs::TForm5*>(window) != nullptr && window->get_visible()) ++prompts;
  }
  EXPECT_EQ(prompts, 1);
  dialogs::TForm5& prompt = *visible_dialog<dialogs::TForm5>();
  EXPECT_FALSE(prompt.get_modal());
  EXPECT_EQ(gtk_grab_get_current(), nullptr);
  form_->activate_action("win.new-tab");
  EXPECT_EQ(form_->page_count(), 2);
  EXPECT_EQ(version_page.requests().size(), 1u);
}

}  // namespace
}  // namespace lanyou::shell::window_tests
