// The shared web context: its data manager, the proxy setting and the resource scheme.
// Start with the constructor; serve_resource_cb answers every "lanyou-res:" request.
#include "web/web_context.h"

#include <gio/gio.h>

#include <fstream>
#include <iterator>
#include <map>

namespace lanyou::web {
namespace {

// Sets up a web context and answers the requests of its resource scheme. The constructor drops an
// outdated cache, makes the data manager and the context around it, then adds cookie storage, the
// cache model and the scheme. A request reaches serve_resource_cb, which tries the built-in texts
// by exact path and then the file that resolve_resource_path finds; finish_with sends the bytes
// with the type that media_type_for derives from the extension. The proxy methods act later on the
// same data manager, the last call winning.
std::string media_type_for(const std::filesystem::path& file) {
  static const std::map<std::string, std::string> kTypes = {
      {".css", "text/css"},   {".js", "text/javascript"}, {".html", "text/html"},
      {".htm", "text/html"},  {".png", "image/png"},      {".gif", "image/gif"},
      {".jpg", "image/jpeg"}, {".svg", "image/svg+xml"},  {".ico", "image/x-icon"},
  };
  // The lookup takes the last extension and heeds letter case: "main.min.css" is found as ".css",
  // while "A.PNG" gets the general type.
  const auto found = kTypes.find(file.extension().string());
  return found == kTypes.end() ? "application/octet-stream" : found->second;
}

// What the scheme serves: the built-in resources, then the files of the resource folder.
struct ServedResources {
  std::filesystem::path root;
  std::vector<BuiltInResource> built_in;
};

// Takes over the caller's reference to data. The stream keeps its own, and the engine keeps the
// stream as long as it reads, so both can be dropped here.
void finish_with(WebKitURISchemeRequest* request, GBytes* data, const std::filesystem::path& name) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(data);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(g_bytes_get_size(data)),
                                   media_type_for(name).c_str());
  g_object_unref(stream);
  g_bytes_unref(data);
}

void serve_resource_cb(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* served = static_cast<const ServedResources*>(user_data);
  const char* path_text = webkit_uri_scheme_request_get_path(request);
  const std::string path = path_text ? path_text : "";
  for (const auto& resource : served->built_in) {
    // Built-in paths carry no leading slash: "runtime/a.js" answers a request for "/runtime/a.js".
    if (path == "/" + resource.path) {
      // The text lives as long as the program, so the engine reads it where it is.
      finish_with(request, g_bytes_new_static(resource.text.data(), resource.text.size()),
                  resource.path);
      return;
    }
  }
  const std::filesystem::path file = resolve_resource_path(served->root, path);
  std::ifstream in(file, std::ios::binary);
  // An empty file means that the path was refused or names no regular file; the stream test adds
  // files that exist but cannot be opened.
  if (file.empty() || !in) {
    GError* error =
        g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "No such resource: %s", path.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // g_bytes_new copies, which is needed because bytes ends with this call while the engine may
  // still be reading.
  finish_with(request, g_bytes_new(bytes.data(), bytes.size()), file);
}

void delete_served_cb(gpointer data) { delete static_cast<ServedResources*>(data); }

WebKitWebsiteDataManager* make_data_manager(const WebContext::Options& options) {
  if (options.ephemeral) return webkit_website_data_manager_new_ephemeral();
  return webkit_website_data_manager_new("base-data-directory", options.data_dir.c_str(),
                                         "base-cache-directory", options.cache_dir.c_str(),
                                         nullptr);
}

}  // namespace

void WebContext::keep_cookies_in(const std::filesystem::path& data_dir) {
  // Cookies outlive the run in WebKit's own SQLite store; the folder holds private state, so
  // only the user reads it.
  std::error_code error;
  std::filesystem::create_directories(data_dir, error);
  // Replaces the whole mode with 0700 at each start, for a folder that already existed too, before
  // the cookie store inside it is named.
  std::filesystem::permissions(data_dir, std::filesystem::perms::owner_all, error);
  const std::string file = (data_dir / kCookieFileName).string();
  webkit_cookie_manager_set_persistent_storage(webkit_web_context_get_cookie_manager(context_),
                                               file.c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

std::filesystem::path resolve_resource_path(const std::filesystem::path& root,
                                            const std::string& url_path) {
  // Dropping the leading slash keeps the file below root: joining root with the absolute
  // "/style/main.css" would discard root, while "style/main.css" is appended to it.
  const std::filesystem::path relative = std::filesystem::path(url_path).relative_path();
  if (relative.empty()) return {};
  for (const auto& step : relative) {
    // Any ".." step is refused, even in "/a/../b", which would stay inside; a name such as "a..b"
    // is a different step and passes.
    if (step == "..") return {};
  }
  std::filesystem::path file = root / relative;
  std::error_code error;
  if (!std::filesystem::is_regular_file(file, error)) return {};
  return file;
}

bool drop_cache_of_other_generation(const std::filesystem::path& cache_dir,
                                    const std::string& generation) {
  const std::filesystem::path record = cache_dir / "generation";
  std::string recorded;
  // Reading up to a null byte takes in the whole record, line breaks included, so a generation of
  // several lines compares correctly. A missing record leaves recorded empty.
  if (std::ifstream in(record, std::ios::binary); in) std::getline(in, recorded, '\0');
  if (recorded == generation) return false;
  std::error_code error;
  // Asked before the removal, since afterwards the answer would be lost.
  const bool had_cache = std::filesystem::exists(cache_dir / "WebKitCache", error);
  std::filesystem::remove_all(cache_dir / "WebKitCache", error);
  std::filesystem::create_directories(cache_dir, error);
  // Written after the removal, so a run cut short in between leaves the old record and the next
  // start tries again. The folder was created just above because a first run has none.
  std::ofstream(record, std::ios::binary | std::ios::trunc) << generation;
  return had_cache;
}

WebContext::WebContext(const Options& options) : resource_dir_(options.resource_dir) {
  // Must come before the context exists, so that the engine does not have the cache open while it
  // is deleted. An empty generation leaves the cache as it is.
  if (!options.ephemeral && !options.cache_generation.empty()) {
    drop_cache_of_other_generation(options.cache_dir, options.cache_generation);
  }
  WebKitWebsiteDataManager* manager = make_data_manager(options);
  context_ = webkit_web_context_new_with_website_data_manager(manager);
  // The context holds its own reference to the manager.
  g_object_unref(manager);
  if (!options.ephemeral) keep_cookies_in(options.data_dir);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_WEB_BROWSER);

  // Converted pages come from http servers and link their style sheet and runtime scripts under
  // this scheme, so the scheme must be loadable from any page: secure (no mixed-content block)
  // and CORS-enabled.
  webkit_web_context_register_uri_scheme(
      context_, kResourceScheme, serve_resource_cb,
      new ServedResources{resource_dir_, options.built_in_resources}, delete_served_cb);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context_);
  webkit_security_manager_register_uri_scheme_as_secure(security, kResourceScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kResourceScheme);
}

WebContext::~WebContext() { g_object_unref(context_); }

void WebContext::use_proxy(const std::string& host, std::uint16_t port) {
  const std::string proxy_uri = "http://" + host + ":" + std::to_string(port);
  // A list that ends at once: no host is exempt from the proxy.
  const gchar* const no_bypass[] = {nullptr};
  WebKitNetworkProxySettings* settings =
      webkit_network_proxy_settings_new(proxy_uri.c_str(), no_bypass);
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context_), WEBKIT_NETWORK_PROXY_MODE_CUSTOM,
      settings);
  webkit_network_proxy_settings_free(settings);
}

void WebContext::serve_local_decks(LocalFileReader reader) {
  register_local_deck_scheme(context_, std::move(reader));
}

void WebContext::use_no_proxy() {
  // NO_PROXY rather than the default mode, which would follow the proxy settings of the system.
  webkit_website_data_manager_set_network_proxy_settings(
      webkit_web_context_get_website_data_manager(context_), WEBKIT_NETWORK_PROXY_MODE_NO_PROXY,
      nullptr);
}

}  // namespace lanyou::web
