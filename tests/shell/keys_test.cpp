// The keyboard and mouse habits of the real window: each shortcut sent as a real key event,
// middle clicks on links and tabs, Stop during a slow load, and the address box after a close.
#include "tests/shell/shell_fixture.h"

#include <gdk/gdkkeysyms.h>

namespace lanyou::shell::window_tests {
namespace {

// Drives the shell window with synthetic keys and clicks, then checks the outcome in the form's
// tabs, its widgets and the requests that reached the test server. The tests open the window and
// wait for the first page before sending input, so that input does not meet a tab still loading.
// KeysTest::serve picks the answer by request target, so its targets and the tests' addresses must
// agree. Effects that pass through the engine are polled with a wait; those expected as soon as
// the input is handled are checked directly. Several case tables carry window state from row to
// row, so their order matters.
constexpr guint kCtrl = GDK_CONTROL_MASK;
constexpr guint kShift = GDK_SHIFT_MASK;
constexpr guint kAlt = GDK_MOD1_MASK;

// A page that is one big link, so a click anywhere in it lands on the link.
test_support::Response link_page(const std::string& target) {
  // The target goes into the attribute as it stands, so it must hold no double quote. The 500
  // pixel height keeps a click at (100, 100) inside the link.
  return html_page("links",
                   "<a id=\"go\" href=\"" + target + "\" style=\"display:block;width:100%;height:500px\">next</a>");
}

class KeysTest : public ShellTest {
 protected:
  // Unlisted targets get a page titled after themselves, so "/a" yields "page /a", the text the
  // page source test searches for.
  test_support::Response serve(const test_support::Request& request) override {
    if (request.target == "/links") return link_page("/linked");
    if (request.target == "/find") return html_page("find", "apple pear apple plum apple");
    if (request.target == "/slow") {
      test_support::Response response = html_page("slow");
      // The silence must outlast the Stop test's one second of watching plus its three second wait
      // for the load to end. With a shorter one the load could finish by itself and look stopped.
      response.silence = 8s;
      return response;
    }
    return html_page("page " + request.target);
  }

  // Selection bounds and the entry's text size both count characters, not bytes, so they compare
  // directly even for non-ASCII text. With no selection both bounds are the cursor position, which
  // cannot match 0 and the size unless the box is empty.
  bool address_box_has_focus_with_all_selected() {
    Gtk::Entry& entry = *ui().IEAddress1().get_entry();
    int start = 0, end = 0;
    entry.get_selection_bounds(start, end);
    return entry.has_focus() && start == 0 && end == static_cast<int>(entry.get_text().size());
  }
};

TEST_F(KeysTest, TabKeysOpenCloseAndSwitchTabs) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));

  send_key(GDK_KEY_t, kCtrl);
  EXPECT_EQ(form_->page_count(), 2);
  EXPECT_EQ(form_->active_index(), 1);
  EXPECT_TRUE(ui().IEAddress1().get_entry()->has_focus()) << "a new tab waits for an address";
  send_key(GDK_KEY_w, kCtrl);
  EXPECT_EQ(form_->page_count(), 1);

  // Ctrl+W has left "/a" alone at index 0, so these three tabs take indices 1 to 3.
  form_->OpenTab(server_.url("/b"));
  form_->OpenTab(server_.url("/c"));
  form_->OpenTab(server_.url("/d"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/d")));
  // The rows are one walk over four tabs, each starting where the last ended. Ctrl+9 goes to the
  // last tab, index 3, not to a ninth; Ctrl+Tab steps from 1 to 2 and later wraps from 3 to 0;
  // Shift+Tab, which arrives as ISO_Left_Tab, wraps from 0 back to 3.
  const struct {
    guint keyval;
    guint modifiers;
    int active;
  } cases[] = {
      {GDK_KEY_1, kCtrl, 0},
      {GDK_KEY_9, kCtrl, 3},
      {GDK_KEY_2, kAlt, 1},
      {GDK_KEY_Tab, kCtrl, 2},
      {GDK_KEY_Page_Down, kCtrl, 3},
      {GDK_KEY_Tab, kCtrl, 0},
      {GDK_KEY_ISO_Left_Tab, kCtrl | kShift, 3},
      {GDK_KEY_Page_Up, kCtrl, 2},
      {GDK_KEY_9, kAlt, 3},
  };
  for (const auto& c : cases) {
    send_key(c.keyval, c.modifiers);
    EXPECT_EQ(form_->active_index(), c.active) << gdk_keyval_name(c.keyval) << " with " << c.modifiers;
  }
  // Switching by key is the user's choice of tab: the shell synchronises with it.
  send_key(GDK_KEY_1, kAlt);
  EXPECT_TRUE(wait_for([&] { return ui().IEAddress1().get_entry()->get_text() == server_.url("/a"); }));
}

TEST_F(KeysTest, AddressKeysFocusAndSelectTheAddressBox) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  const struct {
    guint keyval;
    guint modifiers;
  } cases[] = {{GDK_KEY_l, kCtrl}, {GDK_KEY_F6, 0}, {GDK_KEY_d, kAlt}};
  for (const auto& c : cases) {
    // Focus goes back to the page first; otherwise the box would still hold it from the row before
    // and the check would pass without the key working.
    form_->active_page()->Browser->widget().grab_focus();
    ASSERT_FALSE(ui().IEAddress1().get_entry()->has_focus());
    send_key(c.keyval, c.modifiers);
    EXPECT_TRUE(address_box_has_focus_with_all_selected()) << gdk_keyval_name(c.keyval);
  }
}

TEST_F(KeysTest, ReloadKeysLoadThePageAgain) {
  open_window(server_.url("/page"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/page")));
  const struct {
    guint keyval;
    guint modifiers;
    bool bypasses_cache;
  } cases[] = {{GDK_KEY_F5, 0, false}, {GDK_KEY_r, kCtrl, false}, {GDK_KEY_R, kCtrl | kShift, true}};
  for (const auto& c : cases) {
    // Counted before the key, because the first load and earlier rows have already requested this
    // page.
    const auto before = requests_for("/page").size();
    send_key(c.keyval, c.modifiers);
    // The new request is awaited before the load. The address does not change on a reload, so the
    // load check alone could be met by the page already showing.
    ASSERT_TRUE(wait_for([&] { return requests_for("/page").size() > before; })) << gdk_keyval_name(c.keyval);
    ASSERT_TRUE(wait_until_loaded(server_.url("/page")));
    const auto request = requests_for("/page").back();
    if (c.bypasses_cache) {
      // The two headers are joined so that either one is enough. Rows for a plain reload check
      // only that a request was made.
      EXPECT_NE(request.header("Cache-Control") + request.header("Pragma"), "") << "the cache is bypassed";
    }
  }
}

TEST_F(KeysTest, HistoryKeysAndMouseButtonsGoBackAndForward) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url("/b")); }, server_.url("/b")));
  Gtk::Widget& view = form_->active_page()->Browser->widget();
  EXPECT_TRUE(load_in_active_tab([&] { send_key(GDK_KEY_Left, kAlt); }, server_.url("/a")));
  EXPECT_TRUE(load_in_active_tab([&] { send_key(GDK_KEY_Right, kAlt); }, server_.url("/b")));
  // Buttons 8 and 9 are the usual back and forward buttons of a mouse under X. The tab moves from
  // "/b" to "/a" and back, so it ends on "/b", where the entries pushed below belong.
  EXPECT_TRUE(load_in_active_tab([&] { send_click(view, 8, 50, 50); }, server_.url("/a")));
  EXPECT_TRUE(load_in_active_tab([&] { send_click(view, 9, 50, 50); }, server_.url("/b")));

  // Entries the page made itself (as a deck's cards are), left one after another by key: no
  // load comes between them. Each move is over once the page itself is at the entry.
  const auto page_at = [&](const char* path) {
    return wait_for([&] { return evaluate_in_page("location.href") == server_.url(path); });
  };
  // The history is now "/a", "/b", "/b#one", "/b#two" with the last one current, so two steps back
  // reach "/b" and two forward return to "/b#two".
  evaluate_in_page("history.pushState(null, '', '#one'); history.pushState(null, '', '#two'); 'pushed'");
  ASSERT_TRUE(page_at("/b#two"));
  for (const char* path : {"/b#one", "/b"}) {
    send_key(GDK_KEY_Left, kAlt);
    EXPECT_TRUE(page_at(path)) << "Alt+Left to " << path;
  }
  for (const char* path : {"/b#one", "/b#two"}) {
    send_key(GDK_KEY_Right, kAlt);
    EXPECT_TRUE(page_at(path)) << "Alt+Right to " << path;
  }
}

TEST_F(KeysTest, StopIsUsableForTheWholeOfASlowLoadAndStopsIt) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  const struct {
    const char* name;
    std::function<void()> stop;
  } cases[] = {
      {"the Stop button", [&] { ui().BtnStop().clicked(); }},
      {"Esc", [&] { send_key(GDK_KEY_Escape); }},
  };
  for (const auto& c : cases) {
    web::WebView& browser = *form_->active_page()->Browser;
    browser.load(server_.url("/slow"));
    // Both conditions are needed: the request shows that the server is holding the load, and the
    // loading state shows that the view knows of it. Stopping earlier could act before there is
    // anything to stop.
    ASSERT_TRUE(wait_for([&] { return requests_for("/slow").size() > 0 && browser.state().loading; })) << c.name;
    EXPECT_TRUE(ui().BtnStop().get_sensitive()) << c.name;
    // This wait is meant to run out: it watches the button for a full second and fails if it is
    // disabled even briefly.
    EXPECT_FALSE(wait_for([&] { return !ui().BtnStop().get_sensitive(); }, 1s)) << c.name << ": still enabled";
    EXPECT_TRUE(ui().LoadProgress().get_visible()) << c.name << ": the progress bar shows the load";
    c.stop();
    EXPECT_TRUE(wait_for([&] { return !browser.state().loading; }, 3s)) << c.name << " stops the load";
    EXPECT_TRUE(wait_for([&] { return !ui().BtnStop().get_sensitive(); }, 3s)) << c.name;
    // Not polled, so the progress bar must be hidden by the time the Stop button is disabled.
    EXPECT_FALSE(ui().LoadProgress().get_visible()) << c.name;
    server_.requests();  // the slow answer is abandoned; the next case asks again
  }
}

TEST_F(KeysTest, TheAddressBoxShowsTheActiveTabAfterAClose) {
  open_window(server_.url("/first"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/first")));
  form_->OpenTab(server_.url("/second"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/second")));
  send_key(GDK_KEY_w, kCtrl);
  // Read without a wait: the box must already show the remaining tab once the key has been
  // handled.
  EXPECT_EQ(ui().IEAddress1().get_entry()->get_text(), server_.url("/first"));
}

TEST_F(KeysTest, MiddleOrCtrlClickOpensALinkInANewTabAndMiddleClickClosesATab) {
  open_window(server_.url("/links"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/links")));
  const struct {
    const char* name;
    guint button;
    guint modifiers;
  } cases[] = {{"middle click", GDK_BUTTON_MIDDLE, 0}, {"Ctrl+click", GDK_BUTTON_PRIMARY, kCtrl}};
  int tabs = 1;
  for (const auto& c : cases) {
    // Returns to the tab with the link page, so that the second click lands on the link even if
    // the first one's new tab became active.
    form_->activate_action("win.select-tab(0)");
    send_click(form_->active_page()->Browser->widget(), c.button, 100, 100, c.modifiers);
    ++tabs;
    EXPECT_TRUE(wait_for([&] { return form_->page_count() == tabs; })) << c.name;
    // New tabs are expected at the end: the first case makes two tabs and looks at index 1, the
    // second makes three and looks at index 2.
    EXPECT_TRUE(wait_until_tab_loaded(tabs - 1, server_.url("/linked"))) << c.name;
    EXPECT_EQ(form_->page_at(0)->Browser->state().uri, server_.url("/links")) << c.name << ": the page stays";
  }

  int x = 0, y = 0;
  // The click is sent to the window, so a point just inside the last tab's label is converted to
  // window coordinates. The conversion fails if the two widgets share no realized toplevel.
  ASSERT_TRUE(form_->page_at(tabs - 1)->tab_label().translate_coordinates(*form_, 3, 3, x, y));
  send_click(*form_, GDK_BUTTON_MIDDLE, x, y);
  EXPECT_EQ(form_->page_count(), tabs - 1);
}

TEST_F(KeysTest, FindBarCountsMatchesAndEscClosesIt) {
  open_window(server_.url("/find"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/find")));
  int top_before = 0, top_after = 0, x = 0;
  // The page area's top edge is measured relative to the client area before and after the bar
  // opens; x is needed by the call but not compared.
  ui().PageControl1().translate_coordinates(ui().ClientArea(), 0, 0, x, top_before);
  send_key(GDK_KEY_f, kCtrl);
  ASSERT_TRUE(ui().FindBar1().get_visible());
  EXPECT_TRUE(ui().FindBar1().Text.has_focus());
  ui().PageControl1().translate_coordinates(ui().ClientArea(), 0, 0, x, top_after);
  EXPECT_EQ(top_before, top_after) << "the bar floats; the layout stays";

  ui().FindBar1().Text.set_text("apple");
  // The served text holds "apple" three times, and the label reads "3 matches". For "banana",
  // which it lacks, the label reads "not found".
  EXPECT_TRUE(wait_for([&] { return ui().FindBar1().Matches.get_text() == "3 处匹配"; }))
      << ui().FindBar1().Matches.get_text();
  ui().FindBar1().Text.set_text("banana");
  EXPECT_TRUE(wait_for([&] { return ui().FindBar1().Matches.get_text() == "找不到"; }));

  send_key(GDK_KEY_Escape);
  EXPECT_FALSE(ui().FindBar1().get_visible());
}

TEST_F(KeysTest, ZoomKeysZoomTheActiveTabOnly) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  form_->OpenTab(server_.url("/b"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/b")));
  web::WebView& browser = *form_->active_page()->Browser;
  // The rows build on each other from 1.0: up to 1.1 and 1.25, reset, down to 0.9 and 0.8, reset.
  // The levels are fixed steps, not a constant factor, since 1.1 times 1.1 would give 1.21.
  const struct {
    guint keyval;
    guint modifiers;
    double zoom;
  } cases[] = {
      {GDK_KEY_plus, kCtrl | kShift, 1.1}, {GDK_KEY_equal, kCtrl, 1.25}, {GDK_KEY_0, kCtrl, 1.0},
      {GDK_KEY_minus, kCtrl, 0.9},         {GDK_KEY_minus, kCtrl, 0.8},  {GDK_KEY_KP_0, kCtrl, 1.0},
  };
  for (const auto& c : cases) {
    send_key(c.keyval, c.modifiers);
    EXPECT_DOUBLE_EQ(browser.zoom(), c.zoom) << gdk_keyval_name(c.keyval);
  }
  // The last row reset this tab to 1.0, so it is zoomed once more to make it differ from the first
  // tab before that one is read.
  send_key(GDK_KEY_plus, kCtrl);
  EXPECT_DOUBLE_EQ(form_->page_at(0)->Browser->zoom(), 1.0) << "each tab keeps its own zoom";
}

TEST_F(KeysTest, CtrlUShowsThePageSourceAndEscClosesIt) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  // The source window runs modally; Esc, sent to it once it shows, ends it.
  bool source_shown = false;
  // Both timers are set before the key is sent, because a modal window runs its own main loop and
  // only callbacks such as these can act during it. Returning true keeps the poll going every 50
  // ms; false ends it.
  sigc::connection poll = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          if (window->get_title() != "源代码浏览" || !window->get_visible()) continue;
          source_shown = true;
          GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
          // Freeing the event drops a reference to its window, so the event is given one of its
          // own here.
          event->key.window = GDK_WINDOW(g_object_ref(window->get_window()->gobj()));
          event->key.keyval = GDK_KEY_Escape;
          event->key.send_event = TRUE;
          gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
          gtk_main_do_event(event);
          gdk_event_free(event);
          // Leaves the loop at once, as the key may have closed the window that the list still
          // points to.
          return false;
        }
        return true;
      },
      50);
  // A fallback after ten seconds: it hides the source window if Esc has not closed it, so the test
  // does not hang in the modal loop.
  sigc::connection give_up = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          if (window->get_title() == "源代码浏览") window->hide();
        }
        return false;
      },
      10000);
  send_key(GDK_KEY_u, kCtrl);
  // The source window comes up once the engine has handed over the source, and runs modally.
  wait_for([&] { return source_shown; }, 10s);
  // Waits until no source window is visible, so the test does not go on to its checks with the
  // modal window still up.
  wait_for(
      [&] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          if (window->get_title() == "源代码浏览" && window->get_visible()) return false;
        }
        return true;
      },
      5s);
  // Both callbacks capture by reference, and the poll writes to a local variable, so they are
  // disconnected before the test returns.
  poll.disconnect();
  give_up.disconnect();
  EXPECT_TRUE(source_shown);
  EXPECT_NE(ui().PageSourceText().find("page /a"), std::string::npos) << ui().PageSourceText();
}

TEST_F(KeysTest, TypedAddressesWithoutASchemeGetHttp) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  Gtk::Entry& box = *ui().IEAddress1().get_entry();
  // The authority is host and port without a scheme, so reaching the server's "/typed" address
  // shows that the scheme was added.
  box.set_text(server_.authority() + "/typed");
  box.grab_focus();
  EXPECT_TRUE(load_in_active_tab([&] { send_key(GDK_KEY_Return); }, server_.url("/typed")));

  box.set_text("hello world");
  box.grab_focus();
  send_key(GDK_KEY_Return);
  // Text with a space is refused with a status message saying it is not a web address, and the tab
  // must stay on "/typed".
  const std::string status = ui().StatusBar1().get_text();
  EXPECT_NE(status.find("不是网址"), std::string::npos) << status;
  EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/typed"));
}

}  // namespace
}  // namespace lanyou::shell::window_tests
