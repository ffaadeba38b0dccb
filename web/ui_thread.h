// Bounded waits on the GLib main loop that runs the windows. Start with RunUiLoopUntil, the
// wait that tests and start-up checks use.
#pragma once

#include <chrono>
#include <functional>

namespace lanyou::platform {

// Iterates the default main context until `done` returns true or `timeout` has passed, and
// returns the last value of `done`. Never sleeps blindly: it blocks only in the main loop's poll.
bool RunUiLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

// Lets the main context handle what is waiting, without blocking (at most a bounded number of
// dispatches, so a source that is always ready cannot hold the caller).
void DrainUiEvents();

}  // namespace lanyou::platform
