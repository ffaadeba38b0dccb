// Bounded iteration of the GLib main loop for the UI thread.
// Start with drain_ui_events.
#include "web/ui_thread.h"

#include <glib.h>

namespace lanyou::web {

void drain_ui_events() {
  // Bounded, so that a source that is always ready cannot hold the caller forever.
  constexpr int kMostIterations = 1000;
  for (int i = 0; i < kMostIterations && g_main_context_pending(nullptr); ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

}  // namespace lanyou::web
