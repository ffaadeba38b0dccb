// The one bounded wait of tests that do not run a main loop: poll a condition until it holds or
// the deadline passes. (Tests on the GLib main loop use ui_wait.h instead.)
#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace lanyou::test_support {

// Whether `done` held before `timeout` passed; it is asked every `poll`, and once more at the end.
inline bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                       std::chrono::milliseconds poll = std::chrono::milliseconds(20)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (std::chrono::steady_clock::now() < deadline) {
    if (done()) return true;
    std::this_thread::sleep_for(poll);
  }
  return done();
}

}  // namespace lanyou::test_support
