// The tab set on the real window: opening, closing, the tab strip's double-clicks, the user
// agent each tab keeps, and new windows that pages ask for.
#include "tests/shell/shell_fixture.h"

#include "settings/presets.h"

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
  // Indexes count from zero, so 2 is the third tab, "/3". Closing it must activate its left
  // neighbour, "/2" at index 1.
  form_->PageControl1.set_current_page(2);
  ASSERT_EQ(form_->active_page()->Browser->state().uri, server_.url("/3"));
  form_->N1Click();
  EXPECT_EQ(form_->page_count(), 4);
  EXPECT_EQ(form_->active_index(), 1);
  EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/2"));
}

TEST_F(TabSetTest, ClosingTheFirstTabActivatesTheOneThatTakesItsPlace) {
  open_tabs(3);
  // The first tab has no left neighbour, so "/2" moves to index 0 and becomes active.
  form_->PageControl1.set_current_page(0);
  form_->N1Click();
  ASSERT_EQ(form_->page_count(), 2);
  EXPECT_EQ(form_->active_index(), 0);
  EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/2"));
}

TEST_F(TabSetTest, ClosingTheOnlyTabLeavesOneBlankTab) {
  open_tabs(1);
  // Kept only to compare addresses; the page it points to is gone after the close and must not be
  // dereferenced.
  TTabSheetEx* first = form_->active_page();
  form_->N1Click();
  ASSERT_EQ(form_->page_count(), 1);
  EXPECT_NE(form_->active_page(), first);
  // Checked before the main loop runs again, while the new tab still shows its loading caption.
  EXPECT_EQ(form_->active_page()->caption(), TTabSheetEx::kLoadingCaption);
  EXPECT_TRUE(wait_until_tab_loaded(0, "about:blank"));
}

TEST_F(TabSetTest, DoubleClicksOnTheTabStrip) {
  open_tabs(2);
  // Measured once and reused below, which works because the blank tab is added behind this one.
  const auto [x, y] = tab_centre(1);

  GdkEventButton right = double_click(GDK_BUTTON_SECONDARY, x, y);
  form_->PageControl1MouseDown(&right);
  EXPECT_EQ(form_->page_count(), 3) << "a right double-click opens a blank tab";
  EXPECT_EQ(form_->active_index(), 2);

  GdkEventButton right_single = right;
  right_single.type = GDK_BUTTON_PRESS;
  form_->PageControl1MouseDown(&right_single);
  EXPECT_EQ(form_->page_count(), 3) << "a right single click does nothing";

  GdkEventButton beside = double_click(GDK_BUTTON_PRIMARY, x + 2000, y);
  form_->PageControl1MouseDown(&beside);
  EXPECT_EQ(form_->page_count(), 3) << "a left double-click beside the tabs closes nothing";

  // This closes "/2" at index 1 while the blank tab at index 2 is active. The closed tab's left
  // neighbour must become active, not the blank tab.
  GdkEventButton left = double_click(GDK_BUTTON_PRIMARY, x, y);
  form_->PageControl1MouseDown(&left);
  ASSERT_EQ(form_->page_count(), 2) << "a left double-click closes the tab under the pointer";
  EXPECT_EQ(form_->page_at(0)->Browser->state().uri, server_.url("/1"));
  EXPECT_EQ(form_->active_index(), 0);
}

TEST_F(TabSetTest, PlusButtonStandsBehindTheLastTabAfterSynchronising) {
  open_tabs(3);
  form_->N1Click();
  // The label needs a settled position before the button is placed against it.
  ASSERT_TRUE(wait_for([&] { return form_->page_at(1)->tab_label().get_mapped(); }));
  form_->SyncWithActiveTab();
  int x = 0, y = 0;
  Gtk::Widget& last = form_->page_at(1)->tab_label();
  ASSERT_TRUE(last.translate_coordinates(form_->ClientArea, 0, 0, x, y));
  // The button stands 2 pixels after the label's right edge: a label at x 120 and 80 wide gives a
  // margin of 202.
  EXPECT_EQ(form_->newtab.get_margin_start(), x + last.get_allocated_width() + 2);
  EXPECT_EQ(form_->newtab.get_margin_top(), y + 6);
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
  form_->PageControl1.set_current_page(1);
  // Refresh acts on the active tab, hence the switch to index 1, which holds "/one"; index 0 is
  // "/1" and index 2 is "/two".
  form_->BtnRefreshClick();
  // Counts requests, because the earlier load already satisfies wait_until_loaded and the wait
  // could end before the refresh begins.
  ASSERT_TRUE(wait_for([&] { return requests_for("/one").size() >= 2; }));

  for (const auto& request : requests_for("/one")) {
    EXPECT_EQ(request.header("User-Agent"), "LanyouTest/one");
  }
  for (const auto& request : requests_for("/two")) {
    EXPECT_EQ(request.header("User-Agent"), "LanyouTest/two");
  }
}

class NewWindowTest : public TabSetTest {
 protected:
  // The fixture's server calls this override; "/target" and "/other" fall through to the plain
  // page.
  test_support::Response serve(const test_support::Request& request) override {
    if (request.target == "/links") {
      return html_page("links", "<a id=\"own\" href=\"/target\" target=\"_blank\">open</a>");
    }
    return ShellTest::serve(request);
  }
};

TEST_F(NewWindowTest, ALinkWithATargetOpensANewLastTab) {
  open_window(server_.url("/links"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/links")));
  // A second tab separates the end of the strip from the place beside the opener, so index 2
  // proves that the new tab goes last.
  form_->OpenTab(server_.url("/other"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/other")));
  form_->PageControl1.set_current_page(0);
  TTabSheetEx* holder = form_->page_at(0);

  holder->Browser->evaluate_javascript("document.getElementById('own').click()", [](auto) {});
  ASSERT_TRUE(wait_for([&] { return form_->page_count() == 3; }));
  EXPECT_EQ(form_->active_index(), 2);
  EXPECT_TRUE(wait_until_tab_loaded(2, server_.url("/target")));
  // The opener and the tab between must keep their pages: the link may not navigate either of
  // them.
  EXPECT_EQ(holder->Browser->state().uri, server_.url("/links"));
  EXPECT_EQ(form_->page_at(1)->Browser->state().uri, server_.url("/other"));
}

}  // namespace
}  // namespace lanyou::shell::window_tests
