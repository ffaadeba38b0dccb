// Bounded iteration of the GLib main loop for the UI thread.
// Start with RunUiLoopUntil.
#include "platform/ui_thread.h"

#include <glib.h>

namespace lanyou::platform {
namespace {

gboolean wake_up_cb(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

gboolean keep_ticking_cb(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

bool RunUiLoopUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  bool timed_out = false;
  const guint timer = g_timeout_add(static_cast<guint>(timeout.count()), wake_up_cb, &timed_out);
  // A condition may also turn true on another thread, which wakes no poll: a short tick makes
  // sure it is looked at again soon.
  const guint tick = g_timeout_add(20, keep_ticking_cb, nullptr);
  bool result = done();
  while (!result && !timed_out) {
    g_main_context_iteration(nullptr, TRUE);
    result = done();
  }
  g_source_remove(tick);
  if (!timed_out) g_source_remove(timer);
  return result;
}

void DrainUiEvents() {
  // Bounded, so that a source that is always ready cannot hold the caller forever.
  constexpr int kMostIterations = 1000;
  for (int i = 0; i < kMostIterations && g_main_context_pending(nullptr); ++i) {
    g_main_context_iteration(nullptr, FALSE);
  }
}

}  // namespace lanyou::platform
