// Letting the GLib main loop that runs the windows handle what is waiting, without blocking.
// Start with drain_ui_events.
#pragma once

namespace lanyou::web {

// Lets the main context handle what is waiting, without blocking (at most a bounded number of
// dispatches, so a source that is always ready cannot hold the caller).
void drain_ui_events();

}  // namespace lanyou::web
