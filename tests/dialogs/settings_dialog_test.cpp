// Tests of the settings dialog TForm3 over a real settings file: what it shows, which preset a
// typed or chosen text saves, Cancel, and a save that cannot be written.
#include "dialogs/settings.h"

#include "settings/app_paths.h"
#include "settings/presets.h"
#include "tests/support/ui_wait.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

namespace lanyou::dialogs {
namespace {

class SettingsDialog : public ::testing::Test {
 protected:
  SettingsDialog() : file_(folder_.path() / settings::kSettingsFileName) { main_window_.show(); }

  // Starts as the program does, from a stored "UAID".
  void start_with_preset(const std::string& stored) {
    file_.write(settings::kSettingSection, settings::kPresetKey, stored);
    settings::load_current_user_agent(file_);
  }

  std::string stored_preset() const { return file_.read(settings::kSettingSection, settings::kPresetKey, "<none>"); }

  // Runs the dialog through run_settings_dialog, as the menu command does, and lets the action
  // work on it once it is up. A dialog still up after ten seconds is hidden, so a broken test
  // fails instead of hanging.
  bool open(const std::function<void(TForm3&)>& action, settings::IniFile* file = nullptr) {
    const auto shown_dialog = []() -> TForm3* {
      for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
        if (auto* dialog = dynamic_cast<TForm3*>(window); dialog != nullptr && dialog->get_visible()) return dialog;
      }
      return nullptr;
    };
    sigc::connection poll = Glib::signal_timeout().connect(
        [&] {
          TForm3* dialog = shown_dialog();
          if (dialog == nullptr) return true;
          action(*dialog);
          return false;
        },
        20);
    sigc::connection give_up = Glib::signal_timeout().connect(
        [&] {
          if (TForm3* dialog = shown_dialog()) dialog->hide();
          return false;
        },
        10000);
    const bool saved = run_settings_dialog(main_window_, file != nullptr ? *file : file_);
    poll.disconnect();
    give_up.disconnect();
    return saved;
  }

  test_support::TempDir folder_;
  settings::IniFile file_;
  Gtk::Window main_window_;
};

TEST_F(SettingsDialog, ShowsTheCurrentPresetAmongTheSixLabels) {
  start_with_preset("3");
  std::string shown;
  std::vector<std::string> listed;
  open([&](TForm3& dialog) {
    shown = dialog.ComboBox1.get_entry()->get_text();
    for (int i = 0; i < 6; ++i) {
      dialog.ComboBox1.set_active(i);
      listed.push_back(dialog.ComboBox1.get_active_text());
    }
    EXPECT_EQ(dialog.get_title(), "岚柚浏览器 参数设置");
    EXPECT_EQ(dialog.Button1.get_label(), "保  存");
    EXPECT_EQ(dialog.Button2.get_label(), "取  消");
    EXPECT_EQ(dialog.Label2.get_text(), "UA设置将在新开标签时生效 ");
    EXPECT_FALSE(dialog.get_deletable());
    dialog.Button2.clicked();
  });
  EXPECT_EQ(shown, "索尼爱立信");
  EXPECT_EQ(listed, (std::vector<std::string>{"诺基亚手机", "HTC安卓手机", "索尼爱立信", "苹果IPHONE", "苹果IPAD",
                                              "岚柚浏览器(电脑)"}));
}

TEST_F(SettingsDialog, SavesThePresetWhoseLabelMatchesByteForByte) {
  struct Case {
    const char* stored;  // "UAID" at start
    const char* typed;   // nullptr: leave the text as the dialog shows it
    int chosen;          // a list position to pick instead of typing, or -1
    const char* saved;   // "UAID" afterwards
  };
  const Case cases[] = {
      {"3", nullptr, -1, "3"},      // unchanged current preset
      {"6", nullptr, -1, "6"},      // the PC preset stays chosen
      {"1", "苹果IPAD", -1, "5"},   // typed by hand
      {"1", nullptr, 4, "5"},       // picked from the list
      {"1", "苹果ipad", -1, "1"},   // letter case counts
      {"1", " 苹果IPAD", -1, "1"},  // a leading blank counts
      {"2", "", -1, "1"},           // empty text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("stored ") + c.stored + ", typed " + (c.typed ? c.typed : "-"));
    start_with_preset(c.stored);
    const bool saved = open([&](TForm3& dialog) {
      if (c.typed != nullptr) dialog.ComboBox1.get_entry()->set_text(c.typed);
      if (c.chosen >= 0) dialog.ComboBox1.set_active(c.chosen);
      dialog.Button1.clicked();
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(stored_preset(), c.saved);
    const int number = std::stoi(c.saved);
    EXPECT_EQ(settings::CurrentUserAgent(), settings::kPresets[number - 1].user_agent);
    EXPECT_EQ(settings::CurrentPresetLabel(), settings::kPresets[number - 1].label);
  }
}

TEST_F(SettingsDialog, CancelChangesNothing) {
  start_with_preset("4");
  const std::string agent = settings::CurrentUserAgent();
  const bool saved = open([](TForm3& dialog) {
    dialog.ComboBox1.set_active(1);
    dialog.Button2.clicked();
  });
  EXPECT_FALSE(saved);
  EXPECT_EQ(settings::CurrentUserAgent(), agent);
  EXPECT_EQ(settings::CurrentPresetLabel(), "苹果IPHONE");
  EXPECT_EQ(stored_preset(), "4");
  // The next opening starts afresh from the current preset.
  std::string shown;
  open([&](TForm3& dialog) {
    shown = dialog.ComboBox1.get_entry()->get_text();
    dialog.Button2.clicked();
  });
  EXPECT_EQ(shown, "苹果IPHONE");
}

TEST_F(SettingsDialog, ASaveThatCannotBeWrittenLeavesTheDialogOpen) {
  start_with_preset("2");
  const std::string agent = settings::CurrentUserAgent();
  // A settings file below a regular file can never be written, whoever runs the test.
  const auto blocker = folder_.write("blocker", "");
  settings::IniFile unwritable(blocker / settings::kSettingsFileName);
  bool open_after_save = false;
  const bool saved = open(
      [&](TForm3& dialog) {
        dialog.ComboBox1.set_active(5);
        dialog.Button1.clicked();
        test_support::run_ui_loop_for(std::chrono::milliseconds(100));
        open_after_save = dialog.get_visible();
        dialog.Button2.clicked();
      },
      &unwritable);
  EXPECT_TRUE(open_after_save);
  EXPECT_FALSE(saved);
  EXPECT_EQ(settings::CurrentUserAgent(), agent);
  EXPECT_EQ(settings::CurrentPresetLabel(), "HTC安卓手机");
}

}  // namespace
}  // namespace lanyou::dialogs
