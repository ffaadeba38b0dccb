// DeckFileWatch: a GFileMonitor on one file, its events gathered into one call per burst.
#include "web/deck_file_watch.h"

#include "web/guarded.h"

#include <glibmm/main.h>

namespace lanyou::web {
namespace {

// How long the file must stay still before the view reads it again: an editor's save is a few
// writes, or a write and a rename, within a few milliseconds.
constexpr unsigned kSettleMilliseconds = 150;

}  // namespace

DeckFileWatch::DeckFileWatch(std::function<void()> changed) : changed_(std::move(changed)) {}

DeckFileWatch::~DeckFileWatch() { stop(); }

void DeckFileWatch::watch(const std::filesystem::path& file) {
  if (monitor_ && file == file_) return;
  stop();
  GFile* watched = g_file_new_for_path(file.c_str());
  monitor_ = g_file_monitor_file(watched, G_FILE_MONITOR_WATCH_MOVES, nullptr, nullptr);
  g_object_unref(watched);
  if (!monitor_) return;
  file_ = file;
  g_signal_connect(monitor_, "changed", G_CALLBACK(changed_cb), this);
}

void DeckFileWatch::stop() {
  settle_.disconnect();
  file_.clear();
  if (!monitor_) return;
  g_signal_handlers_disconnect_by_data(monitor_, this);
  g_file_monitor_cancel(monitor_);
  g_object_unref(monitor_);
  monitor_ = nullptr;
}

void DeckFileWatch::changed_cb(GFileMonitor*, GFile*, GFile*, GFileMonitorEvent event,
                               gpointer self) {
  switch (event) {
    case G_FILE_MONITOR_EVENT_CHANGED:
    case G_FILE_MONITOR_EVENT_CHANGES_DONE_HINT:
    case G_FILE_MONITOR_EVENT_CREATED:
    case G_FILE_MONITOR_EVENT_RENAMED:
    case G_FILE_MONITOR_EVENT_MOVED_IN: break;
    default: return;
  }
  auto* watch = static_cast<DeckFileWatch*>(self);
  watch->settle_.disconnect();
  watch->settle_ = Glib::signal_timeout().connect(
      [watch] {
        guarded([watch] { watch->changed_(); });
        return false;
      },
      kSettleMilliseconds);
}

}  // namespace lanyou::web
