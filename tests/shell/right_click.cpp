// Pointer events for tests, built as GDK events and handed to GTK's event dispatch.
// Start with send_pointer_event, which fills in what every event needs.
#include "tests/shell/right_click.h"

#include <gtk/gtk.h>

namespace lanyou::shell::window_tests {
namespace {

// Each call allocates a single GDK event, fills the union member that matches its type, dispatches
// it synchronously and frees it. The widget must be realized, because its GdkWindow supplies the
// display, the pointer device and the screen origin.
void send_pointer_event(Gtk::Widget& widget, GdkEventType type, int x, int y) {
  GdkWindow* window = widget.get_window()->gobj();
  GdkEvent* event = gdk_event_new(type);
  int origin_x = 0, origin_y = 0;
  gdk_window_get_origin(window, &origin_x, &origin_y);
  GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
  gdk_event_set_device(event, pointer);
  if (type == GDK_MOTION_NOTIFY) {
    // The event needs a window reference of its own, since gdk_event_free drops one.
    event->motion.window = GDK_WINDOW(g_object_ref(window));
    event->motion.time = GDK_CURRENT_TIME;
    event->motion.x = x;
    event->motion.y = y;
    // Root coordinates are the window's origin plus the local point: origin 100 and x 40 give 140.
    event->motion.x_root = origin_x + x;
    event->motion.y_root = origin_y + y;
  } else {
    event->button.window = GDK_WINDOW(g_object_ref(window));
    event->button.time = GDK_CURRENT_TIME;
    event->button.button = GDK_BUTTON_SECONDARY;
    event->button.x = x;
    event->button.y = y;
    event->button.x_root = origin_x + x;
    event->button.y_root = origin_y + y;
    // GDK's state describes the buttons before the event, so only the release carries the button 3
    // mask.
    if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON3_MASK;
  }
  gtk_main_do_event(event);
  gdk_event_free(event);
}

}  // namespace

void right_click(Gtk::Widget& widget, int x, int y) {
  send_pointer_event(widget, GDK_BUTTON_PRESS, x, y);
  send_pointer_event(widget, GDK_BUTTON_RELEASE, x, y);
}

void move_pointer(Gtk::Widget& widget, int x, int y) {
  send_pointer_event(widget, GDK_MOTION_NOTIFY, x, y);
}

}  // namespace lanyou::shell::window_tests
