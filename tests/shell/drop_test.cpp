// Dropping a deck on the real window opens it in the page in front: dragged from a window of the
// test's own with the X server's pointer (XTest presses, moves and releases it, as a mouse would),
// onto the page and onto the window outside the page.
#include "tests/shell/shell_fixture.h"
#include "tests/support/temp_dir.h"

#include <X11/extensions/XTest.h>
#include <gdk/gdkx.h>
#include <glibmm/convert.h>
#include <gtkmm/eventbox.h>
#include <gtkmm/label.h>

#include <fstream>

namespace lanyou::shell::window_tests {
namespace {

const char* const kDeck =
    "<?xml version=\"1.0\"?>\n<wml><card id=\"a\" title=\"Dropped\"><p>DROPPED DECK</p></card></wml>\n";

// A window that offers `uri` as a dragged file (text/uri-list), as a file manager does.
class DragSource : public Gtk::Window {
 public:
  explicit DragSource(std::string uri) : uri_(std::move(uri)), label_("deck.wml") {
    set_default_size(120, 80);
    move(1000, 800);
    box_.add(label_);
    add(box_);
    box_.drag_source_set({Gtk::TargetEntry("text/uri-list")}, Gdk::BUTTON1_MASK, Gdk::ACTION_COPY);
    box_.signal_drag_begin().connect([this](const Glib::RefPtr<Gdk::DragContext>& context) { drag = context; });
    box_.signal_drag_end().connect([this](const Glib::RefPtr<Gdk::DragContext>&) { ended = true; });
    box_.signal_drag_data_get().connect([this](const Glib::RefPtr<Gdk::DragContext>&, Gtk::SelectionData& data, guint,
                                               guint) { data.set_uris({uri_}); });
    show_all();
  }

  // The middle of the source on the screen.
  void centre(int& x, int& y) {
    get_window()->get_origin(x, y);
    x += get_width() / 2;
    y += get_height() / 2;
  }

  // The drag under way, once it has begun.
  Glib::RefPtr<Gdk::DragContext> drag;
  // The drag is over at both ends, its icon gone.
  bool ended = false;

 private:
  std::string uri_;
  Gtk::EventBox box_;
  Gtk::Label label_;
};

// Puts the X server's pointer back where it was, for the tests that run on the same X server
// after this one.
class PointerKept {
 public:
  explicit PointerKept(Display* display) : display_(display) {
    Window root = 0, child = 0;
    int window_x = 0, window_y = 0;
    unsigned int mask = 0;
    XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &x_, &y_, &window_x, &window_y, &mask);
  }
  ~PointerKept() {
    XTestFakeMotionEvent(display_, -1, x_, y_, CurrentTime);
    XSync(display_, False);
  }
  PointerKept(const PointerKept&) = delete;
  PointerKept& operator=(const PointerKept&) = delete;

 private:
  Display* display_;
  int x_ = 0, y_ = 0;
};

class DropTest : public ShellTest {
 protected:
  Display* display() { return gdk_x11_display_get_xdisplay(gdk_display_get_default()); }
  PointerKept pointer_{display()};

  // The X server's own pointer moves to (x, y) of the screen.
  void move_to(int x, int y) {
    XTestFakeMotionEvent(display(), -1, x, y, CurrentTime);
    XFlush(display());
    settle();
  }
  void button(bool press) {
    XTestFakeButtonEvent(display(), 1, press ? True : False, CurrentTime);
    XFlush(display());
    settle();
  }
  // Lets both ends of the drag answer each other's messages, which go through the X server.
  void settle() {
    XSync(display(), False);
    wait_for([] { return false; }, 50ms);
  }

  // A page whose one big element, dragged, offers `uri` as a dragged file would.
  test_support::Response serve(const test_support::Request& request) override {
    if (request.target != "/offers") return ShellTest::serve(request);
    return html_page("offers",
                     "<div id=\"bait\" draggable=\"true\" style=\"width:100%;height:400px\">drag me</div>"
                     "<script>document.getElementById('bait').addEventListener('dragstart', function (e) {"
                     " e.dataTransfer.setData('text/uri-list', decodeURIComponent(location.hash.slice(1))); });"
                     "</script>");
  }

  // Drags from `source` to (x, y) of the screen in small steps, as a hand would, and drops.
  bool drag_and_drop(DragSource& source, int x, int y) {
    int from_x = 0, from_y = 0;
    source.centre(from_x, from_y);
    move_to(from_x, from_y);
    button(true);
    for (int step = 1; step <= 4 && !source.drag; ++step) move_to(from_x + 5 * step, from_y + 5 * step);
    if (!wait_for([&] { return bool(source.drag); }, 5s)) {
      button(false);
      return false;
    }
    constexpr int kSteps = 10;
    for (int step = 1; step <= kSteps; ++step) {
      move_to(from_x + (x - from_x) * step / kSteps, from_y + (y - from_y) * step / kSteps);
    }
    // The target answers each move once it has looked at the drag (the page's web process is
    // asked first): the drop goes only once it has said it takes the file.
    int wiggle = 0;
    const bool taken = wait_for(
        [&] {
          if (source.drag->get_selected_action() != Gdk::DragAction(0)) return true;
          move_to(x + (++wiggle % 2), y);
          return false;
        },
        10s);
    button(false);
    return taken;
  }

  // The screen point of (x, y) inside `widget`.
  static void on_screen(Gtk::Widget& widget, int x, int y, int& screen_x, int& screen_y) {
    int origin_x = 0, origin_y = 0;
    widget.get_window()->get_origin(origin_x, origin_y);
    const Gtk::Allocation place = widget.get_allocation();
    // A widget without a window of its own is placed in its parent's.
    screen_x = origin_x + (widget.get_has_window() ? 0 : place.get_x()) + x;
    screen_y = origin_y + (widget.get_has_window() ? 0 : place.get_y()) + y;
  }
};

TEST_F(DropTest, ADeckDroppedOnTheWindowOpensInThePageInFront) {
  test_support::TempDir folder;
  const auto file = folder.path() / "dropped deck.wml";
  std::ofstream(file) << kDeck;
  const std::string uri = Glib::filename_to_uri(file.string());
  // "file:///tmp/.../dropped%20deck.wml" loads as the same path of the local-deck scheme.
  const std::string deck_address = "lanyou-deck" + uri.substr(std::string("file").size());

  const struct {
    const char* name;
    // Where on the window the deck is dropped.
    std::function<Gtk::Widget&(TForm1&)> target;
    bool target_is_page;
  } cases[] = {
      {"on the page", [](TForm1& form) -> Gtk::Widget& { return form.active_page()->Browser->widget(); }, true},
      {"on the status row", [](TForm1& form) -> Gtk::Widget& { return window_tests::WindowProbe(form).StatusBar1(); },
       false},
  };
  for (const auto& c : cases) {
    open_window(server_.url("/start"));
    ASSERT_TRUE(wait_until_loaded(server_.url("/start"))) << c.name;
    DragSource source(uri);
    ASSERT_TRUE(wait_for([&] { return source.get_mapped(); })) << c.name;
    Gtk::Widget& target = c.target(*form_);
    int x = 0, y = 0;
    on_screen(target, target.get_allocated_width() / 2, target.get_allocated_height() / 2, x, y);
    // A drop on the page is the engine's own, decided in the page's process: on a loaded machine
    // it sometimes lets a drop pass that it had accepted while the pointer moved, as a person's
    // drop sometimes misses. It is dropped again then, as they would; beside the page, where the
    // window takes the drop itself, one drop must do.
    const int tries = c.target_is_page ? 3 : 1;
    bool loaded = false;
    for (int attempt = 0; attempt < tries && !loaded; ++attempt) {
      source.drag.reset();
      source.ended = false;
      ASSERT_TRUE(drag_and_drop(source, x, y)) << c.name << ": the drag did not begin, or was not taken";
      ASSERT_TRUE(wait_for([&] { return source.ended; })) << c.name;
      loaded = wait_for([&] { return form_->active_page()->Browser->state().uri == deck_address; }, 5s);
    }
    EXPECT_TRUE(wait_until_loaded(deck_address)) << c.name << ": " << form_->active_page()->Browser->state().uri;
    std::string text;
    EXPECT_TRUE(wait_for([&] { return (text = page_text()).find("DROPPED DECK") != std::string::npos; }, 10s))
        << c.name << ": " << text;
    EXPECT_EQ(form_->page_count(), 1) << c.name;
    // The source hears that the drop has finished before it goes; a drag left unfinished would
    // leave its icon on the screen for the tests after this one.
    EXPECT_TRUE(wait_for([&] { return source.ended; })) << c.name;
    form_.reset();
  }
}

TEST_F(DropTest, AnAddressAPageOffersInADragIsNotOpenedWhereTheWindowTakesDrops) {
  test_support::TempDir folder;
  const auto file = folder.path() / "planted.wml";
  std::ofstream(file) << kDeck;
  // The page names a file on this computer as the dragged address; dropped beside the page, the
  // address would be opened in the tab as one the user had typed.
  gchar* escaped = g_uri_escape_string(Glib::filename_to_uri(file.string()).c_str(), nullptr, false);
  const std::string offers = server_.url("/offers#") + escaped;
  g_free(escaped);
  open_window(offers);
  ASSERT_TRUE(wait_until_loaded(offers));
  bool dropped = false;
  form_->signal_drag_data_received().connect([&](const Glib::RefPtr<Gdk::DragContext>&, int, int,
                                                 const Gtk::SelectionData&, guint, guint) { dropped = true; });

  Gtk::Widget& page = form_->active_page()->Browser->widget();
  int from_x = 0, from_y = 0, to_x = 0, to_y = 0;
  on_screen(page, 60, 60, from_x, from_y);
  Gtk::Widget& status = window_tests::WindowProbe(*form_).StatusBar1();
  on_screen(status, status.get_allocated_width() / 2, status.get_allocated_height() / 2, to_x, to_y);
  move_to(from_x, from_y);
  button(true);
  constexpr int kSteps = 12;
  for (int step = 1; step <= kSteps; ++step) {
    move_to(from_x + (to_x - from_x) * step / kSteps, from_y + (to_y - from_y) * step / kSteps);
  }
  int wiggle = 0;
  wait_for([&] {
    move_to(to_x + (++wiggle % 2), to_y);
    return wiggle > 6;
  });
  button(false);
  ASSERT_TRUE(wait_for([&] { return dropped; }, 10s)) << "the page's drag did not reach the window";
  settle();
  EXPECT_EQ(form_->active_page()->Browser->state().uri, offers);
  EXPECT_EQ(ui().IEAddress1().get_entry()->get_text(), offers);
}

}  // namespace
}  // namespace lanyou::shell::window_tests
