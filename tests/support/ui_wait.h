// The one way tests and benchmarks wait on the GLib main loop: always with a deadline. Also acts
// on a modal window once it is up. Start with run_ui_loop_until.
#pragma once

#include <glibmm/main.h>
#include <gtkmm/window.h>

#include <chrono>
#include <functional>

namespace lanyou::test_support {

// Runs the default main loop until `done` holds or `timeout` has passed, and returns whether
// `done` held. A condition that turns true on another thread wakes no poll, so the loop wakes
// itself every 10 ms to look again.
inline bool run_ui_loop_until(const std::function<bool()>& done,
                              std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  auto context = Glib::MainContext::get_default();
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    // Never block for long: a wake-up every 10 ms rechecks the deadline.
    Glib::signal_timeout().connect_once([] {}, 10);
    context->iteration(true);
  }
  return true;
}

// Runs the main loop for a while, whatever happens meanwhile.
inline void run_ui_loop_for(std::chrono::milliseconds span) {
  run_ui_loop_until([] { return false; }, span);
}

// Calls the action from the main loop once the window is visible: the way to act on a window
// whose modal loop holds the test's thread. The window is hidden after ten seconds in any case,
// so a broken test fails instead of hanging. Keep the object alive while the window runs.
class ActWhenShown {
 public:
  ActWhenShown(Gtk::Window& window, std::function<void()> action) {
    poll_ = Glib::signal_timeout().connect(
        [&window, action = std::move(action)] {
          if (!window.get_visible()) return true;
          action();
          return false;
        },
        20);
    give_up_ = Glib::signal_timeout().connect(
        [&window] {
          window.hide();
          return false;
        },
        10000);
  }
  ~ActWhenShown() {
    poll_.disconnect();
    give_up_.disconnect();
  }
  ActWhenShown(const ActWhenShown&) = delete;
  ActWhenShown& operator=(const ActWhenShown&) = delete;

 private:
  sigc::connection poll_;
  sigc::connection give_up_;
};

}  // namespace lanyou::test_support
