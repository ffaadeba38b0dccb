// Tests of the about dialog TForm4: its paragraph, its layout and its logo, in a real window.
// Each test opens the dialog modally over a main window, as the menu command does.
#include "dialogs/about.h"

#include "lanyou/build_settings.h"
#include "tests/support/ui_wait.h"

#include <gtest/gtest.h>

namespace lanyou::dialogs {
namespace {

using test_support::ActWhenShown;

constexpr const char* kParagraph =
    "        岚柚浏览器由ZENOVIK团队开发，ZENOVIK成立于2008年，一直致"
    "力于为网友提供电脑上WAP网服务,经过三年多的发展，ZENOVIK得到了"
    "网友的一致肯定，已经成为网友浏览WAP网站的首选。在长远的未来，我们"
    "将以用户需求为出发点，努力为网友提供更好、更快、更安全的无线服务。\r\n";

struct Shown {
  std::string paragraph;
  int paragraph_width = 0;
  int paragraph_height = 0;
};

// Opens a fresh dialog, lets the check look at it while it is up, then closes it.
Shown open_about(Gtk::Window& main_window, const std::function<void(TForm4&)>& check = {}) {
  TForm4 dialog;
  Shown shown;
  ActWhenShown act(dialog, [&] {
    test_support::run_ui_loop_until([&] { return dialog.aboutlanyou.get_allocated_width() > 1; });
    shown.paragraph = dialog.aboutlanyou.get_text();
    shown.paragraph_width = dialog.aboutlanyou.get_allocated_width();
    shown.paragraph_height = dialog.aboutlanyou.get_allocated_height();
    if (check) check(dialog);
    dialog.hide();
  });
  dialog.execute(main_window);
  return shown;
}

TEST(AboutDialog, ShowsTheSameParagraphOnEveryOpening) {
  Gtk::Window main_window;
  main_window.show();
  const Shown first = open_about(main_window);
  const Shown second = open_about(main_window);
  EXPECT_EQ(first.paragraph, kParagraph);
  EXPECT_EQ(second.paragraph, kParagraph);
}

TEST(AboutDialog, ParagraphWrapsWithinItsWidthWhateverTheWindowSize) {
  Gtk::Window main_window;
  main_window.show();
  const Shown designed = open_about(main_window);
  EXPECT_EQ(designed.paragraph_width, 578);
  // Several lines: the paragraph wraps instead of running off to the right.
  EXPECT_GT(designed.paragraph_height, 40);

  const Shown widened = open_about(main_window, [](TForm4& dialog) {
    dialog.resize(900, 500);
    test_support::run_ui_loop_for(std::chrono::milliseconds(200));
    EXPECT_EQ(dialog.aboutlanyou.get_allocated_width(), 578);
  });
  EXPECT_EQ(widened.paragraph_width, 578);
}

TEST(AboutDialog, CarriesTitleLogoAndCredit) {
  Gtk::Window main_window;
  main_window.show();
  open_about(main_window, [](TForm4& dialog) {
    EXPECT_EQ(dialog.get_title(), "关于岚柚浏览器 ZENOVIK");
    auto logo = dialog.Image1.get_pixbuf();
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->get_width(), 200);
    EXPECT_EQ(logo->get_height(), 60);
    EXPECT_EQ(dialog.Label1.get_text(), std::string("Powered by ") + build_settings::kMakerDomain + "  ");
    // The main window takes no input while the dialog is up.
    EXPECT_TRUE(dialog.get_modal());
  });
}

}  // namespace
}  // namespace lanyou::dialogs
