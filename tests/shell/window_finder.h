// Finding the program's own windows and the widgets in them, for tests that act on a modal
// window as the user would. Start with ActOnWindow.
#pragma once

#include <glibmm/main.h>
#include <gtkmm/button.h>
#include <gtkmm/container.h>
#include <gtkmm/window.h>

#include <functional>
#include <string>

namespace lanyou::shell::window_tests {

// The first widget named `name` inside `widget`.
inline Gtk::Widget* find_named(Gtk::Widget& widget, const std::string& name) {
  if (widget.get_name() == name) return &widget;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Widget* found = find_named(*child, name)) return found;
    }
  }
  return nullptr;
}

inline Gtk::Button* find_button(Gtk::Widget& widget, const std::string& label) {
  if (auto* button = dynamic_cast<Gtk::Button*>(&widget); button && button->get_label() == label) return button;
  if (auto* container = dynamic_cast<Gtk::Container*>(&widget)) {
    for (Gtk::Widget* child : container->get_children()) {
      if (Gtk::Button* found = find_button(*child, label)) return found;
    }
  }
  return nullptr;
}

// Acts on the program's top-level window named `name` once it shows (a modal one holds the
// test's thread meanwhile); hides it after ten seconds in any case.
class ActOnWindow {
 public:
  ActOnWindow(const std::string& name, std::function<void(Gtk::Window&)> action) {
    poll_ = Glib::signal_timeout().connect(
        [name, action = std::move(action)] {
          for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
            if (window->get_name() == name && window->get_visible()) {
              action(*window);
              return false;
            }
          }
          return true;
        },
        20);
    give_up_ = Glib::signal_timeout().connect(
        [name] {
          for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
            if (window->get_name() == name) window->hide();
          }
          return false;
        },
        10000);
  }
  ~ActOnWindow() {
    poll_.disconnect();
    give_up_.disconnect();
  }
  ActOnWindow(const ActOnWindow&) = delete;
  ActOnWindow& operator=(const ActOnWindow&) = delete;

 private:
  sigc::connection poll_;
  sigc::connection give_up_;
};

}  // namespace lanyou::shell::window_tests
