// Downloads: what the engine cannot show is saved into the user's download folder under a name
// that overwrites nothing, and reported as it goes. Start with Downloads; download_folder and
// unique_download_path are the rules it follows.
#pragma once

#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <set>
#include <string>

namespace lanyou::web {

// The desktop's download folder (XDG "DOWNLOAD"); "~/Downloads" when the desktop names none,
// or names the home folder itself, which would scatter files among the user's own.
std::filesystem::path download_folder();

// `folder` / `suggested`, or, when that file exists, "name (1).ext", "name (2).ext", ...
// Any folder part of `suggested` is dropped; an empty name becomes "download".
std::filesystem::path unique_download_path(const std::filesystem::path& folder,
                                           const std::string& suggested);

class Downloads {
 public:
  // Listens for every download that a view of `context` starts.
  explicit Downloads(WebKitWebContext* context);
  ~Downloads();
  Downloads(const Downloads&) = delete;
  Downloads& operator=(const Downloads&) = delete;

  // A download's file name and how far it is (0 to 1).
  sigc::signal<void(const std::string&, double)>& signal_progress() { return progress_; }
  // A download ended with its file at this path.
  sigc::signal<void(const std::filesystem::path&)>& signal_finished() { return finished_; }
  // A download of this name failed, for this reason.
  sigc::signal<void(const std::string&, const std::string&)>& signal_failed() { return failed_; }

  // Stops the download that is saving to `path`; it then fails as cancelled. Returns whether such
  // a download was running.
  bool cancel(const std::filesystem::path& path);

 private:
  static void started_cb(WebKitWebContext* context, WebKitDownload* download, gpointer self);
  static gboolean decide_destination_cb(WebKitDownload* download, gchar* suggested, gpointer self);
  static void progress_cb(GObject* download, GParamSpec* property, gpointer self);
  static void failed_cb(WebKitDownload* download, GError* error, gpointer self);
  static void finished_cb(WebKitDownload* download, gpointer self);

  WebKitWebContext* context_;
  // Downloads under way, each with a reference, so none can report to this object once gone.
  std::set<WebKitDownload*> running_;
  sigc::signal<void(const std::string&, double)> progress_;
  sigc::signal<void(const std::filesystem::path&)> finished_;
  sigc::signal<void(const std::string&, const std::string&)> failed_;
};

}  // namespace lanyou::web
