// The one WebKit web context that every browser view of the program shares.
// Start with WebContext's constructor; use_proxy is how every request is sent through our filter.
#pragma once

#include "web/local_decks.h"

#include <webkit2/webkit2.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::web {

// A file that the resource scheme serves from the program's own memory: its path below the
// root ("runtime/wml_runtime.HASH.js") and its text, which lives as long as the program.
struct BuiltInResource {
  std::string path;
  std::string_view text;
};

class WebContext {
 public:
  struct Options {
    // Cookies, cache and local storage stay in memory when true; otherwise they live under
    // data_dir and cache_dir, cookies in data_dir's kCookieFileName, so they outlive the run.
    bool ephemeral = false;
    std::filesystem::path data_dir;
    std::filesystem::path cache_dir;
    // What the cached pages were made with (the names of the page runtime's scripts). When the
    // cache folder says it holds pages of another generation, its pages are dropped before the
    // engine starts: they would name scripts this program no longer serves.
    std::string cache_generation;
    // The folder that the resource scheme serves (the program's style sheets and images).
    std::filesystem::path resource_dir;
    // Served before any file of resource_dir; the engine keeps what it loads from the scheme
    // for as long as its process lives, so each is read once per process.
    std::vector<BuiltInResource> built_in_resources;
  };

  // The scheme under which resource_dir is served, and the URL prefix of its root.
  static constexpr const char* kResourceScheme = "lanyou-res";
  static constexpr const char* kResourceRootUrl = "lanyou-res:///";
  // WebKit's SQLite cookie store inside the data folder.
  static constexpr const char* kCookieFileName = "cookies.sqlite";

  explicit WebContext(const Options& options);
  ~WebContext();
  WebContext(const WebContext&) = delete;
  WebContext& operator=(const WebContext&) = delete;

  WebKitWebContext* get() const { return context_; }
  const std::filesystem::path& resource_dir() const { return resource_dir_; }

  // Sends every request of every view through the HTTP proxy at host:port. No host bypasses it,
  // loopback and dotless names included, so a WAP server on this machine is filtered as well.
  void use_proxy(const std::string& host, std::uint16_t port);
  // Connects every view directly again.
  void use_no_proxy();
  // Answers the local-deck scheme (local_decks.h) with `reader`, for every view.
  void serve_local_decks(LocalFileReader reader);

 private:
  void keep_cookies_in(const std::filesystem::path& data_dir);

  WebKitWebContext* context_ = nullptr;
  std::filesystem::path resource_dir_;
};

// Empties `cache_dir`'s engine cache when the generation recorded there is not `generation`, then
// records `generation`. Returns whether it emptied it.
bool drop_cache_of_other_generation(const std::filesystem::path& cache_dir,
                                    const std::string& generation);

// Maps a path of a resource URL ("/style/main.css") to a file inside `root`. Returns an empty
// path for anything that would leave the folder (".." steps) or names no regular file.
std::filesystem::path resolve_resource_path(const std::filesystem::path& root,
                                            const std::string& url_path);

}  // namespace lanyou::web
