// Where downloads go and how they report. Start with Downloads::started_cb; each download keeps
// the path it was given on itself, so its later reports can name it.
#include "web/web_downloads.h"

#include "web/guarded.h"

#include <system_error>

namespace lanyou::web {
namespace {

// Follows the downloads of one web context from start to end. started_cb puts a referenced
// download in running_ and connects the other callbacks; decide_destination_cb picks an unused
// path and stores it on the download, where the later callbacks and cancel read it back. An entry
// of running_ owns one reference, given up in finished_cb or in the destructor. failed_cb leaves a
// mark on the download, by which finished_cb knows to report no file.
constexpr const char* kPathKey = "lanyou-download-path";
constexpr const char* kFailedKey = "lanyou-download-failed";

std::string path_of(WebKitDownload* download) {
  // Null until decide_destination_cb has stored a path, so callers get an empty string before
  // that.
  const auto* path = static_cast<const char*>(g_object_get_data(G_OBJECT(download), kPathKey));
  return path ? path : "";
}

}  // namespace

std::filesystem::path download_folder() {
  const std::filesystem::path home = g_get_home_dir();
  const char* named = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  std::filesystem::path folder = named ? std::filesystem::path(named) : std::filesystem::path();
  std::error_code error;
  // Home itself does not count as a download folder. equivalent sees through links but needs paths
  // that exist; the comparison of normal forms also catches another spelling, such as
  // "/home//user", when they do not.
  if (folder.empty() || std::filesystem::equivalent(folder, home, error) ||
      folder.lexically_normal() == home.lexically_normal()) {
    folder = home / "Downloads";
  }
  return folder;
}

std::filesystem::path unique_download_path(const std::filesystem::path& folder,
                                           const std::string& suggested) {
  // Keeps the last part alone, so "../../a.txt" becomes "a.txt" inside folder; "dir/" has an empty
  // last part and becomes "download".
  std::filesystem::path name = std::filesystem::path(suggested).filename();
  if (name.empty() || name == "." || name == "..") name = "download";
  std::filesystem::path candidate = folder / name;
  const std::string stem = name.stem().string();
  const std::string extension = name.extension().string();
  std::error_code error;
  for (int number = 1; std::filesystem::exists(candidate, error); ++number) {
    // With "report.pdf" taken the next try is "report (1).pdf", then "report (2).pdf". Only the
    // last extension is split off: "a.tar.gz" gives "a.tar (1).gz".
    candidate = folder / (stem + " (" + std::to_string(number) + ")" + extension);
  }
  return candidate;
}

Downloads::Downloads(WebKitWebContext* context) : context_(context) {
  g_signal_connect(context_, "download-started", G_CALLBACK(started_cb), this);
}

Downloads::~Downloads() {
  // Handlers carry this object as their data, so they must be gone before it is. The running
  // downloads are not cancelled; they just lose their handlers and our reference.
  g_signal_handlers_disconnect_by_data(context_, this);
  for (WebKitDownload* download : running_) {
    g_signal_handlers_disconnect_by_data(download, this);
    g_object_unref(download);
  }
}

bool Downloads::cancel(const std::filesystem::path& path) {
  for (WebKitDownload* download : running_) {
    if (path_of(download) == path) {
      webkit_download_cancel(download);
      // Leaving the loop at once matters: finished_cb erases from running_, which could invalidate
      // the iteration.
      return true;
    }
  }
  return false;
}

void Downloads::started_cb(WebKitWebContext*, WebKitDownload* download, gpointer self) {
  static_cast<Downloads*>(self)->running_.insert(WEBKIT_DOWNLOAD(g_object_ref(download)));
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination_cb), self);
  g_signal_connect(download, "notify::estimated-progress", G_CALLBACK(progress_cb), self);
  g_signal_connect(download, "failed", G_CALLBACK(failed_cb), self);
  g_signal_connect(download, "finished", G_CALLBACK(finished_cb), self);
}

gboolean Downloads::decide_destination_cb(WebKitDownload* download, gchar* suggested,
                                          gpointer self) {
  const std::filesystem::path folder = download_folder();
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  const std::filesystem::path path = unique_download_path(folder, suggested ? suggested : "");
  // The download owns this copy and frees it with g_free when it ends.
  g_object_set_data_full(G_OBJECT(download), kPathKey, g_strdup(path.c_str()), g_free);
  char* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
  // If another program creates the file after the name was chosen, the download fails instead of
  // replacing it.
  webkit_download_set_allow_overwrite(download, FALSE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  auto* downloads = static_cast<Downloads*>(self);
  // A first report at 0.0 makes the name known before any progress arrives.
  guarded([&] { downloads->progress_.emit(path.filename().string(), 0.0); });
  return TRUE;
}

void Downloads::progress_cb(GObject* object, GParamSpec*, gpointer self) {
  auto* download = WEBKIT_DOWNLOAD(object);
  const std::string path = path_of(download);
  // Progress that comes before the destination is chosen has no name to report under.
  if (path.empty()) return;
  auto* downloads = static_cast<Downloads*>(self);
  const double done = webkit_download_get_estimated_progress(download);
  guarded(
      [&] { downloads->progress_.emit(std::filesystem::path(path).filename().string(), done); });
}

void Downloads::failed_cb(WebKitDownload* download, GError* error, gpointer self) {
  g_object_set_data(G_OBJECT(download), kFailedKey, GINT_TO_POINTER(1));
  auto* downloads = static_cast<Downloads*>(self);
  const std::string name = std::filesystem::path(path_of(download)).filename().string();
  const std::string reason = error ? error->message : "";
  guarded([&] { downloads->failed_.emit(name, reason); });
}

void Downloads::finished_cb(WebKitDownload* download, gpointer self) {
  // "finished" follows "failed" too; only a download that did not fail has its file.
  const bool failed = g_object_get_data(G_OBJECT(download), kFailedKey) != nullptr;
  // Path and mark are read before the reference is dropped below, since that may free the
  // download.
  const std::filesystem::path path = path_of(download);
  auto* downloads = static_cast<Downloads*>(self);
  g_signal_handlers_disconnect_by_data(download, self);
  // The reference goes only if the entry was still there, so it is given up once.
  if (downloads->running_.erase(download) > 0) g_object_unref(download);
  if (failed) return;
  guarded([&] { downloads->finished_.emit(path); });
}

}  // namespace lanyou::web
