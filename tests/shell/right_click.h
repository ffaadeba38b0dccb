// Pointer events for tests, delivered to a widget as the display server would deliver them: a
// right click (press and release of button 3) and a move. Start with right_click.
#pragma once

#include <gtkmm/widget.h>

namespace lanyou::shell::window_tests {

// Presses and releases the right button at (x, y) of the widget's window.
void right_click(Gtk::Widget& widget, int x, int y);

// Moves the pointer to (x, y) of the widget's window.
void move_pointer(Gtk::Widget& widget, int x, int y);

}  // namespace lanyou::shell::window_tests
