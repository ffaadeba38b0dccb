// Letting the GLib main loop that runs the windows handle what is waiting, without blocking.
// Start with DrainUiEvents.
#pragma once

namespace lanyou::web {

// Lets the main context handle what is waiting, without blocking (at most a bounded number of
// dispatches, so a source that is always ready cannot hold the caller).
void DrainUiEvents();

}  // namespace lanyou::web
