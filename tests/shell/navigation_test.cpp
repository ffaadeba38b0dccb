// Navigation on the real window: the address box, Back, Forward, Stop and Refresh with their
// enabled states, and the exception sink keeping the window usable after a failing handler.
#include "tests/shell/shell_fixture.h"

#include "tests/support/temp_dir.h"

#include <gdk/gdkkeysyms.h>

#include <stdexcept>

namespace lanyou::shell::window_tests {
namespace {

GdkEventKey key_press(guint keyval) {
  GdkEventKey event{};
  event.type = GDK_KEY_PRESS;
  event.keyval = keyval;
  return event;
}

class NavigationTest : public ShellTest {
 protected:
  void press_enter_with(const std::string& text) {
    ui().IEAddress1().get_entry()->set_text(text);
    GdkEventKey enter = key_press(GDK_KEY_Return);
    ui().IEAddress1KeyDown(&enter);
  }
};

TEST_F(NavigationTest, EnterNavigatesByAddressText) {
  open_window(server_.url("/start"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/start")));

  EXPECT_TRUE(load_in_active_tab([&] { press_enter_with(server_.url("/typed")); }, server_.url("/typed")));

  const auto before = server_.requests().size();
  for (const char* blank : {"", "   ", " \t "}) {
    press_enter_with(blank);
    EXPECT_FALSE(wait_for([&] { return form_->active_page()->Browser->state().loading; }, 300ms))
        << "blank text '" << blank << "' loads nothing";
  }
  EXPECT_EQ(server_.requests().size(), before);

  // The drop-down list offers what was typed; picking an entry only fills the box.
  ui().IEAddress1().set_active(0);
  EXPECT_EQ(ui().IEAddress1().get_entry()->get_text(), server_.url("/typed"));
  EXPECT_FALSE(wait_for([&] { return requests_for("/typed").size() > 1; }, 300ms));

  GdkEventKey other = key_press(GDK_KEY_a);
  ui().IEAddress1().get_entry()->set_text(server_.url("/never"));
  ui().IEAddress1KeyDown(&other);
  EXPECT_FALSE(wait_for([&] { return !requests_for("/never").empty(); }, 300ms));
}

// A page with a link to an address one byte longer than the bound. (The address box itself
// holds at most 65535 bytes, so a typed address never reaches the bound.)
class LongAddressTest : public NavigationTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    if (request.target == "/long-link") {
      return html_page("long",
                       "<a id=\"long\" style=\"display:block;height:100px\" href=\"" + long_target() + "\">x</a>");
    }
    return NavigationTest::serve(request);
  }

  std::string long_target() const {
    const std::string prefix = server_.url("/long?");
    return "/long?" + std::string(web::kMostAddressBytes + 1 - prefix.size(), 'a');
  }
};

TEST_F(LongAddressTest, AnAddressLongerThanTheBoundLoadsNothingAndSaysWhy) {
  open_window(server_.url("/long-link"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/long-link")));
  // A middle click opens the link in a new tab, through the same entry point as a typed address.
  send_click(form_->active_page()->Browser->widget(), GDK_BUTTON_MIDDLE, 50, 50);
  ASSERT_TRUE(wait_for([&] { return form_->page_count() == 2; }));
  EXPECT_EQ(ui().StatusBar1().get_text(), web::kTooLongAddressMessage);
  EXPECT_FALSE(wait_for([&] { return form_->page_at(1)->Browser->state().loading; }, 300ms));
  EXPECT_TRUE(form_->page_at(1)->Browser->state().uri.size() < web::kMostAddressBytes);
  EXPECT_TRUE(requests_for(long_target()).empty());

  // The address box's own path gives the same message.
  const std::string too_long = server_.url(long_target());
  EXPECT_EQ(form_->active_page()->Browser->navigate(too_long), web::TypedAddress::Kind::too_long);
}

TEST_F(NavigationTest, EnterOnAFolderOpensItAsAFileAddress) {
  test_support::TempDir folder;
  open_window("about:blank");
  ASSERT_TRUE(wait_until_loaded("about:blank"));
  press_enter_with(folder.path().string());
  const std::string expected = "file://" + folder.path().string();
  EXPECT_TRUE(wait_for([&] {
    const std::string uri = form_->active_page()->Browser->state().uri;
    return uri.rfind(expected, 0) == 0;
  })) << form_->active_page()->Browser->state().uri;
}

TEST_F(NavigationTest, BackWithoutHistoryDisablesBackAndEnablesForward) {
  open_window(server_.url("/only"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/only")));
  ASSERT_TRUE(ui().BtnBack().get_sensitive());
  ASSERT_FALSE(ui().BtnGo().get_sensitive());

  form_->activate_action("win.go-back");
  EXPECT_FALSE(ui().BtnBack().get_sensitive());
  EXPECT_TRUE(ui().BtnGo().get_sensitive());
  EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/only"));

  // The next synchronisation enables Back again and takes Forward from the tab's flag.
  ui().SyncWithActiveTab();
  EXPECT_TRUE(ui().BtnBack().get_sensitive());
  EXPECT_FALSE(ui().BtnGo().get_sensitive());
}

TEST_F(NavigationTest, BackThenForwardFollowTheHistory) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url("/b")); }, server_.url("/b")));

  ASSERT_TRUE(load_in_active_tab([&] { form_->activate_action("win.page-back"); }, server_.url("/a")));
  EXPECT_TRUE(form_->active_page()->ForwardEnabled);
  EXPECT_TRUE(ui().BtnGo().get_sensitive());

  ASSERT_TRUE(load_in_active_tab([&] { form_->activate_action("win.go-forward"); }, server_.url("/b")));
  EXPECT_FALSE(form_->active_page()->ForwardEnabled);
  EXPECT_FALSE(ui().BtnGo().get_sensitive());
}

TEST_F(NavigationTest, StopEnablesRefreshAtOnce) {
  open_window(server_.url("/page"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/page")));
  form_->OpenTab(server_.url("/second"));
  ASSERT_FALSE(ui().BtnRefresh().get_sensitive()) << "a new tab disables Refresh";
  form_->activate_action("win.stop");
  EXPECT_TRUE(ui().BtnRefresh().get_sensitive());
}

TEST_F(NavigationTest, CaptionNeverFollowsThePage) {
  open_window(server_.url("/titled"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/titled")));
  EXPECT_EQ(form_->get_title(), TForm1::Caption());
  EXPECT_TRUE(wait_for([&] { return form_->active_page()->caption() == "page /titled"; }, 5s));
}

TEST_F(NavigationTest, AFailingHandlerLeavesTheWindowUsable) {
  open_window(server_.url("/first"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/first")));

  // A menu command whose handler throws: the sink drops the error and the item's own handler
  // still opens its tab.
  ui().N6().signal_activate().connect([] { throw std::runtime_error("menu handler failed"); }, false);
  ui().N6().activate();
  EXPECT_EQ(form_->page_count(), 2);

  // A browser event whose handler throws, on the way to the window's own handlers.
  form_->active_page()->Browser->signal_before_navigate().connect(
      [](const std::string&) { throw std::logic_error("browser handler failed"); });
  EXPECT_TRUE(
      load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url("/after")); }, server_.url("/after")));

  // The window goes on working.
  form_->OpenTab(server_.url("/later"));
  EXPECT_TRUE(wait_until_loaded(server_.url("/later")));
  EXPECT_EQ(form_->page_count(), 3);
}

}  // namespace
}  // namespace lanyou::shell::window_tests
