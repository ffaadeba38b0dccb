// Watching the file of the local deck a view shows, so that the view shows it again once it
// changes on disk. Start with DeckFileWatch::watch.
#pragma once

#include <gio/gio.h>
#include <sigc++/sigc++.h>

#include <filesystem>
#include <functional>

namespace lanyou::web {

class DeckFileWatch {
 public:
  // `changed` runs on the window's thread once the watched file has been written (or replaced,
  // as editors save by renaming a new file over the old one), once per burst of writes.
  explicit DeckFileWatch(std::function<void()> changed);
  ~DeckFileWatch();
  DeckFileWatch(const DeckFileWatch&) = delete;
  DeckFileWatch& operator=(const DeckFileWatch&) = delete;

  // Watches `file` from now on, in place of any file watched before; the same file again changes
  // nothing.
  void watch(const std::filesystem::path& file);
  // Watches no file.
  void stop();

 private:
  static void changed_cb(GFileMonitor* monitor, GFile* file, GFile* other, GFileMonitorEvent event,
                         gpointer self);

  std::function<void()> changed_;
  std::filesystem::path file_;
  GFileMonitor* monitor_ = nullptr;
  // Writes come in bursts; the view reloads once the burst has settled.
  sigc::connection settle_;
};

}  // namespace lanyou::web
