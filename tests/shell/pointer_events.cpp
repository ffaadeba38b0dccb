// Pointer events for tests, built as GDK events and handed to GTK's event dispatch.
// Start with send_click; dispatch fills in what every event needs.
#include "tests/shell/pointer_events.h"

#include <gtk/gtk.h>

namespace lanyou::shell::window_tests {
namespace {

// The topmost window below `window` at x, y, as the X server would pick it for a click; x and y
// become that window's own coordinates.
GdkWindow* window_at(GdkWindow* window, double& x, double& y) {
  GList* children = gdk_window_get_children(window);
  for (GList* item = children; item; item = item->next) {
    auto* child = static_cast<GdkWindow*>(item->data);
    int left = 0, top = 0;
    gdk_window_get_position(child, &left, &top);
    if (!gdk_window_is_visible(child) || x < left || y < top || x >= left + gdk_window_get_width(child) ||
        y >= top + gdk_window_get_height(child)) {
      continue;
    }
    x -= left;
    y -= top;
    g_list_free(children);
    return window_at(child, x, y);
  }
  g_list_free(children);
  return window;
}

// Fills in what a motion and a button event share: where the pointer is, in the window and on
// the screen, and that the event was sent rather than seen by the display server.
template <typename PointerEvent>
void place(PointerEvent& event, GdkWindow* window, double x, double y, guint state) {
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  event.window = GDK_WINDOW(g_object_ref(window));
  event.send_event = TRUE;
  event.time = GDK_CURRENT_TIME;
  event.x = x;
  event.y = y;
  event.x_root = origin_x + x;
  event.y_root = origin_y + y;
  event.state = state;
}

// Sends one pointer event at (x, y) of `window`: a motion, or a press or release of `button`.
void dispatch(GdkWindow* window, GdkEventType type, double x, double y, guint button, guint modifiers) {
  GdkEvent* event = gdk_event_new(type);
  if (type == GDK_MOTION_NOTIFY) {
    place(event->motion, window, x, y, modifiers);
  } else {
    // A release reports the button as held, as the display server does.
    place(event->button, window, x, y,
          modifiers | (type == GDK_BUTTON_RELEASE ? (GDK_BUTTON1_MASK << (button - 1)) : 0));
    event->button.button = button;
  }
  gdk_event_set_device(event, gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window))));
  gtk_main_do_event(event);
  gdk_event_free(event);
}

}  // namespace

void send_click(Gtk::Widget& widget, guint button, double x, double y, guint modifiers) {
  GdkWindow* window = window_at(widget.get_window()->gobj(), x, y);
  dispatch(window, GDK_BUTTON_PRESS, x, y, button, modifiers);
  dispatch(window, GDK_BUTTON_RELEASE, x, y, button, modifiers);
}

void right_click(Gtk::Widget& widget, int x, int y) {
  GdkWindow* window = widget.get_window()->gobj();
  dispatch(window, GDK_BUTTON_PRESS, x, y, GDK_BUTTON_SECONDARY, 0);
  dispatch(window, GDK_BUTTON_RELEASE, x, y, GDK_BUTTON_SECONDARY, 0);
}

void move_pointer(Gtk::Widget& widget, int x, int y) {
  dispatch(widget.get_window()->gobj(), GDK_MOTION_NOTIFY, x, y, 0, 0);
}

}  // namespace lanyou::shell::window_tests
