// Posting to the GLib main loop and bounded loop iteration for the UI thread.
// PostToUiThread wraps the task in a heap box that the idle source owns and frees.
#include "platform/ui_thread.h"

#include <glib.h>
#include <glibmm/exceptionhandler.h>

#include <memory>

namespace lanyou::platform {
namespace {

gboolean run_posted_task_cb(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  try {
    (*task)();
  } catch (...) {
    Glib::exception_handlers_invoke();
  }
  return G_SOURCE_REMOVE;
}

void delete_posted_task_cb(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

gboolean wake_up_cb(gpointer flag) {
  *static_cast<bool*>(flag) = true;
  return G_SOURCE_REMOVE;
}

gboolean keep_ticking_cb(gpointer) { return G_SOURCE_CONTINUE; }

}  // namespace

void PostToUiThread(std::function<void()> task) {
  auto box = std::make_unique<std::function<void()>>(std::move(task));
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_posted_task_cb, box.release(),
                             delete_posted_task_cb);
}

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
