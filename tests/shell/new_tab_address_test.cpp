// A new tab, however it was opened, waits with an empty, focused address box, and what the user
// types there at once is what loads: the new page's own blank load does not write over it.
#include "tests/shell/shell_fixture.h"

#include <gdk/gdkkeysyms.h>

#include <functional>

namespace lanyou::shell::window_tests {
namespace {

class NewTabAddressTest : public ShellTest {
 protected:
  // Types `text` key by key, as the keyboard would.
  void type(const std::string& text) {
    for (const char c : text) send_key(gdk_unicode_to_keyval(static_cast<unsigned char>(c)));
  }

  // A real click in the middle of `widget`.
  void click_centre(Gtk::Widget& widget) {
    int x = 0, y = 0;
    ASSERT_TRUE(widget.translate_coordinates(*form_, widget.get_allocated_width() / 2,
                                             widget.get_allocated_height() / 2, x, y));
    send_click(*form_, GDK_BUTTON_PRIMARY, x, y);
  }
};

TEST_F(NewTabAddressTest, TheAddressTypedInANewTabLoadsWhicheverWayTheTabOpened) {
  open_window(server_.url("/start"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/start")));
  const struct {
    const char* way;
    std::function<void()> open;
  } ways[] = {
      {"Ctrl+T", [&] { send_key(GDK_KEY_t, GDK_CONTROL_MASK); }},
      {"the + button", [&] { click_centre(ui().newtab()); }},
      {"the browser menu", [&] { ui().N6().activate(); }},
      {"a right double click on the tab strip",
       [&] {
         GdkEventButton event{};
         event.type = GDK_2BUTTON_PRESS;
         event.button = GDK_BUTTON_SECONDARY;
         ui().PageControl1MouseDown(&event);
       }},
  };
  Gtk::Entry& box = *ui().IEAddress1().get_entry();
  int opened = 0;
  for (const auto& w : ways) {
    const int index = form_->page_count();
    w.open();
    ASSERT_EQ(form_->page_count(), index + 1) << w.way;
    EXPECT_EQ(form_->active_index(), index) << w.way;
    EXPECT_TRUE(box.has_focus()) << w.way;
    EXPECT_EQ(box.get_text(), "") << w.way;

    // The user types while the new page's blank load is still reporting: half the address
    // before that load has finished, the rest after.
    const std::string target = "/typed" + std::to_string(++opened) + ".wml";
    const std::string typed = server_.authority() + target;
    type(typed.substr(0, typed.size() / 2));
    ASSERT_TRUE(wait_until_tab_loaded(index, "about:blank")) << w.way;
    type(typed.substr(typed.size() / 2));
    EXPECT_EQ(box.get_text(), typed) << w.way;

    EXPECT_TRUE(load_in_active_tab([&] { send_key(GDK_KEY_Return); }, server_.url(target))) << w.way;
    EXPECT_EQ(box.get_text(), server_.url(target)) << w.way;
    EXPECT_EQ(requests_for(target).size(), 1u) << w.way;
  }
}

}  // namespace
}  // namespace lanyou::shell::window_tests
