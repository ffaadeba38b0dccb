// Pointer events for tests, delivered to a widget as the display server would deliver them: a
// click of any button, a right click and a move. Start with send_click.
#pragma once

#include <gtkmm/widget.h>

namespace lanyou::shell::window_tests {

// Presses and releases a button at (x, y) of the widget's window, with the modifier keys held,
// in the innermost window there, as a real click would arrive.
void send_click(Gtk::Widget& widget, guint button, double x, double y, guint modifiers = 0);

// Presses and releases the right button at (x, y) of the widget's window.
void right_click(Gtk::Widget& widget, int x, int y);

// Moves the pointer to (x, y) of the widget's window.
void move_pointer(Gtk::Widget& widget, int x, int y);

}  // namespace lanyou::shell::window_tests
