// The tab set on the real window: opening, closing, the tab strip's double-clicks, the user
// agent each tab keeps, and new windows that pages ask for (only in answer to the user's click,
// a few at a time, each on its own target).
#include "tests/shell/shell_fixture.h"

#include "settings/presets.h"
#include "tests/shell/navigation_log.h"
#include "web/new_view_limit.h"
#include "web/ui_thread.h"

#include <algorithm>

namespace lanyou::shell::window_tests {
namespace {

// Builds an event to pass straight to the tab strip's mouse handler, without GTK's dispatch. Only
// the type, the button and the screen position are set; everything else, the window included,
// stays zero, so a handler under test can rely on those fields alone.
GdkEventButton double_click(guint button, double x_root, double y_root) {
  GdkEventButton event{};
  event.type = GDK_2BUTTON_PRESS;
  event.button = button;
  event.x_root = x_root;
  event.y_root = y_root;
  return event;
}

class TabSetTest : public ShellTest {
 protected:
  // Opens the window on page "/1", then pages "/2" .. "/count", each in a new tab.
  void open_tabs(int count) {
    open_window(server_.url("/1"));
    ASSERT_TRUE(wait_until_loaded(server_.url("/1")));
    // Page "/1" already fills the first tab, so the loop starts at 2 and does nothing for a count
    // of 1. Each wait looks at the active tab, so it also requires that the new tab became active.
    for (int i = 2; i <= count; ++i) {
      form_->OpenTab(server_.url("/" + std::to_string(i)));
      ASSERT_TRUE(wait_until_loaded(server_.url("/" + std::to_string(i))));
    }
  }

  // The centre of tab `index` on the screen.
  std::pair<double, double> tab_centre(int index) {
    Gtk::Widget& label = form_->page_at(index)->tab_label();
    // An ASSERT cannot be used here, because it returns without a value and this method returns a
    // pair.
    EXPECT_TRUE(wait_for([&] { return label.get_mapped(); }));
    int x = 0, y = 0;
    label.get_window()->get_origin(x, y);
    const Gtk::Allocation box = label.get_allocation();
    // The label's allocation is relative to its GdkWindow, so the window's screen origin is added.
    // With origin 100, box x 20 and width 60 the centre is 150.
    return {x + box.get_x() + box.get_width() / 2.0, y + box.get_y() + box.get_height() / 2.0};
  }
};

TEST_F(TabSetTest, ClosingTheThirdOfFiveLeavesFourWithTheSecondActive) {
  open_tabs(5);
  ui().PageControl1().set_current_page(2);
  ASSERT_EQ(form_->active_page()->Browser->state().uri, server_.url("/3"));
  form_->activate_action("win.close-tab");
  EXPECT_EQ(form_->page_count(), 4);
  EXPECT_EQ(form_->active_index(), 1);
  EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/2"));
}

TEST_F(TabSetTest, ClosingTheFirstTabActivatesTheOneThatTakesItsPlace) {
  open_tabs(3);
  ui().PageControl1().set_current_page(0);
  form_->activate_action("win.close-tab");
  ASSERT_EQ(form_->page_count(), 2);
  EXPECT_EQ(form_->active_index(), 0);
  EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/2"));
}

TEST_F(TabSetTest, ClosingTheOnlyTabLeavesOneBlankTab) {
  open_tabs(1);
  // The closed tab is destroyed at once, so the new one may take its memory: the old one is told
  // by a mark on its page, not by its address.
  form_->active_page()->page().set_name("the closed tab");
  form_->activate_action("win.close-tab");
  ASSERT_EQ(form_->page_count(), 1);
  EXPECT_NE(form_->active_page()->page().get_name(), "the closed tab");
  EXPECT_EQ(form_->active_page()->caption(), TTabSheetEx::kLoadingCaption);
  EXPECT_TRUE(wait_until_tab_loaded(0, "about:blank"));
}

TEST_F(TabSetTest, DoubleClicksOnTheTabStrip) {
  open_tabs(2);
  const auto [x, y] = tab_centre(1);

  GdkEventButton right = double_click(GDK_BUTTON_SECONDARY, x, y);
  ui().PageControl1MouseDown(&right);
  EXPECT_EQ(form_->page_count(), 3) << "a right double-click opens a blank tab";
  EXPECT_EQ(form_->active_index(), 2);

  GdkEventButton right_single = right;
  right_single.type = GDK_BUTTON_PRESS;
  ui().PageControl1MouseDown(&right_single);
  EXPECT_EQ(form_->page_count(), 3) << "a right single click does nothing";

  GdkEventButton beside = double_click(GDK_BUTTON_PRIMARY, x + 2000, y);
  ui().PageControl1MouseDown(&beside);
  EXPECT_EQ(form_->page_count(), 3) << "a left double-click beside the tabs closes nothing";

  GdkEventButton left = double_click(GDK_BUTTON_PRIMARY, x, y);
  ui().PageControl1MouseDown(&left);
  ASSERT_EQ(form_->page_count(), 2) << "a left double-click closes the tab under the pointer";
  EXPECT_EQ(form_->page_at(0)->Browser->state().uri, server_.url("/1"));
  EXPECT_EQ(form_->active_index(), 0);
}

TEST_F(TabSetTest, PlusButtonStandsBehindTheLastTabAfterSynchronising) {
  open_tabs(3);
  form_->activate_action("win.close-tab");
  ASSERT_TRUE(wait_for([&] { return form_->page_at(1)->tab_label().get_mapped(); }));
  ui().SyncWithActiveTab();
  int x = 0, y = 0;
  Gtk::Widget& last = form_->page_at(1)->tab_label();
  ASSERT_TRUE(last.translate_coordinates(ui().ClientArea(), 0, 0, x, y));
  EXPECT_EQ(ui().newtab().get_margin_start(), x + last.get_allocated_width() + 2);
  EXPECT_EQ(ui().newtab().get_margin_top(), y + 6);
}

TEST_F(TabSetTest, EachTabSendsTheUserAgentCurrentWhenItOpened) {
  open_tabs(1);
  settings::set_current_user_agent("LanyouTest/one");
  form_->OpenTab(server_.url("/one"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/one")));
  settings::set_current_user_agent("LanyouTest/two");
  form_->OpenTab(server_.url("/two"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/two")));
  // The earlier tab loads again after the change, and still sends its own user agent.
  ui().PageControl1().set_current_page(1);
  form_->activate_action("win.reload");
  ASSERT_TRUE(wait_for([&] { return requests_for("/one").size() >= 2; }));

  for (const auto& request : requests_for("/one")) {
    EXPECT_EQ(request.header("User-Agent"), "LanyouTest/one");
  }
  for (const auto& request : requests_for("/two")) {
    EXPECT_EQ(request.header("User-Agent"), "LanyouTest/two");
  }
}

// A page that opens itself again, in a new window and by a link with a target of its own, as
// soon as it loads; its title then tells whether the window opened.
constexpr const char* kSelfOpener =
    "<a id=\"again\" href=\"/opener\" target=\"_blank\">again</a><script>"
    "const opened = window.open('/opener');"
    "document.getElementById('again').click();"
    "document.title = opened ? 'opened' : 'blocked';</script>";

class NewWindowTest : public TabSetTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    // Links that fill the top of the page, so a click there lands on them.
    const std::string block = " style=\"display:block;height:100px\"";
    if (request.target == "/links") {
      return html_page("links", "<a id=\"own\" href=\"/opener\" target=\"_blank\"" + block + ">open</a>");
    }
    if (request.target == "/many") {
      return html_page("many", "<a id=\"many\" href=\"#\"" + block +
                                   " onclick=\"for (let i = 0; i < 10; ++i) window.open('/many-' + i); "
                                   "document.title = 'done'; return false;\">many</a>");
    }
    if (request.target == "/opener") return html_page("opener", kSelfOpener);
    return ShellTest::serve(request);
  }

  NavigationLog log_;
};

TEST_F(NewWindowTest, APageCannotOpenTabsByItself) {
  open_window(server_.url("/opener"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/opener")));
  // The engine refuses both attempts in the page itself, before the title is set; any window it
  // had asked for would have been asked for by then too.
  ASSERT_TRUE(wait_for([&] { return form_->active_page()->Browser->state().title == "blocked"; }))
      << form_->active_page()->Browser->state().title;
  web::drain_ui_events();
  EXPECT_TRUE(log_.new_windows().empty());
  EXPECT_EQ(form_->page_count(), 1);
  EXPECT_EQ(requests_for("/opener").size(), 1u);
}

TEST_F(NewWindowTest, AClickOnALinkWithATargetOpensOneNewLastTabOnTheTarget) {
  open_window(server_.url("/links"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/links")));
  form_->OpenTab(server_.url("/other"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/other")));
  ui().PageControl1().set_current_page(0);
  TTabSheetEx* holder = form_->page_at(0);

  ASSERT_TRUE(click_in_page("#own"));
  ASSERT_TRUE(wait_for([&] { return form_->page_count() == 3; }));
  EXPECT_EQ(form_->active_index(), 2);
  ASSERT_TRUE(wait_until_tab_loaded(2, server_.url("/opener")));
  // The target opens itself again as it loads; that page's own attempts open nothing.
  EXPECT_TRUE(wait_for([&] { return form_->page_at(2)->Browser->state().title == "blocked"; }));
  EXPECT_EQ(form_->page_count(), 3);
  EXPECT_EQ(requests_for("/opener").size(), 1u) << "the origin got the target once";
  EXPECT_EQ(holder->Browser->state().uri, server_.url("/links"));
  EXPECT_EQ(form_->page_at(1)->Browser->state().uri, server_.url("/other"));
}

TEST_F(NewWindowTest, OneClickOpensOnlyAFewTabs) {
  open_window(server_.url("/many"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/many")));
  ASSERT_TRUE(click_in_page("#many"));
  // The engine asks for each window while the click's script runs, so they are all decided once
  // the script has set the title.
  ASSERT_TRUE(wait_for([&] { return form_->page_at(0)->Browser->state().title == "done"; }));
  web::drain_ui_events();
  EXPECT_GE(form_->page_count(), 2) << "the user's click opens a window";
  EXPECT_LE(form_->page_count(), 1 + static_cast<int>(web::NewViewLimit::kMostPerSecond));
}

TEST(NewViewLimit, AllowsAFewViewsWithinAnySecond) {
  using namespace std::chrono_literals;
  const struct {
    std::chrono::milliseconds at;
    bool allowed;
  } cases[] = {
      {0ms, true},    {100ms, true},   {200ms, true},  {300ms, false}, {999ms, false},
      {1000ms, true}, {1050ms, false}, {1200ms, true}, {5000ms, true},
  };
  web::NewViewLimit limit;
  const web::NewViewLimit::Clock::time_point start{};
  for (const auto& c : cases) EXPECT_EQ(limit.allow(start + c.at), c.allowed) << c.at.count() << " ms";
}

}  // namespace
}  // namespace lanyou::shell::window_tests
