// The local-deck scheme: which "file:" addresses it takes over, and answering its requests from
// a worker thread. Start with register_local_deck_scheme.
#include "web/local_decks.h"

#include <gio/gio.h>

#include <algorithm>
#include <array>
#include <memory>

namespace lanyou::web {
namespace {

// The URI's parts, percent escapes kept, or nothing when it does not parse.
struct UriParts {
  std::string scheme, host, path, query, fragment;
};

std::string text_or_empty(const char* text) { return text ? text : ""; }

std::optional<UriParts> parse(std::string_view uri) {
  const std::string text(uri);
  GUri* parsed = g_uri_parse(text.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) return std::nullopt;
  UriParts parts{text_or_empty(g_uri_get_scheme(parsed)), text_or_empty(g_uri_get_host(parsed)),
                 text_or_empty(g_uri_get_path(parsed)), text_or_empty(g_uri_get_query(parsed)),
                 text_or_empty(g_uri_get_fragment(parsed))};
  g_uri_unref(parsed);
  std::transform(parts.scheme.begin(), parts.scheme.end(), parts.scheme.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  return parts;
}

bool names_deck_or_unit(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(),
                 [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
  constexpr std::array<std::string_view, 4> kEndings = {".wml", ".wmlc", ".wmls", ".wmlsc"};
  return std::any_of(kEndings.begin(), kEndings.end(),
                     [&](std::string_view ending) { return path.ends_with(ending); });
}

// One request on its way through a worker thread: the request is kept until it is answered.
struct LocalJob {
  LocalJob(WebKitURISchemeRequest* request, std::shared_ptr<const LocalFileReader> reader,
           std::filesystem::path file)
      : request(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))),
        reader(std::move(reader)),
        file(std::move(file)) {}
  ~LocalJob() { g_object_unref(request); }
  LocalJob(const LocalJob&) = delete;
  LocalJob& operator=(const LocalJob&) = delete;

  WebKitURISchemeRequest* request;
  std::shared_ptr<const LocalFileReader> reader;
  std::filesystem::path file;
  std::optional<LocalReply> reply;
};

void delete_job_cb(gpointer job) { delete static_cast<LocalJob*>(job); }

void read_file_cb(GTask* task, gpointer, gpointer data, GCancellable*) {
  auto* job = static_cast<LocalJob*>(data);
  try {
    job->reply = (*job->reader)(job->file);
  } catch (...) {
    job->reply.reset();
  }
  g_task_return_boolean(task, TRUE);
}

void fail(WebKitURISchemeRequest* request, const std::filesystem::path& file) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not served: %s", file.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Back on the window's thread: the reply goes to the engine.
void answer_cb(GObject*, GAsyncResult* result, gpointer) {
  auto* job = static_cast<LocalJob*>(g_task_get_task_data(G_TASK(result)));
  if (!job->reply) {
    fail(job->request, job->file);
    return;
  }
  LocalReply& reply = *job->reply;
  GBytes* bytes = g_bytes_new(reply.body.data(), reply.body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(reply.body.size()));
  webkit_uri_scheme_response_set_content_type(response, reply.media_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", reply.media_type.c_str());
  // The engine counts every request between two local-deck addresses as a cross-origin one, so
  // a deck's own units load only when its origin is allowed; no other origin is.
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", kLocalDeckOrigin);
  for (const auto& [name, value] : reply.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);  // the response takes the headers
  webkit_uri_scheme_request_finish_with_response(job->request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

bool is_local_origin(std::string_view origin) {
  return origin == kLocalDeckOrigin || origin == "file://";
}

// Whether a local page asks: the engine lets pages of the web neither link to nor load the
// scheme's addresses, but its synchronous XMLHttpRequest reaches a custom scheme all the same
// (and sends the page's origin). So a request that names another origin, or that comes while
// the view shows a page that is not local, is refused here too.
bool asked_by_local_page(WebKitURISchemeRequest* request) {
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  if (origin && !is_local_origin(origin)) return false;
  WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
  const auto shown = parse(text_or_empty(view ? webkit_web_view_get_uri(view) : nullptr));
  return shown && (shown->scheme == kLocalDeckScheme || shown->scheme == "file");
}

void serve_local_deck_cb(WebKitURISchemeRequest* request, gpointer data) {
  const auto& reader = *static_cast<std::shared_ptr<const LocalFileReader>*>(data);
  const auto file = local_deck_file(text_or_empty(webkit_uri_scheme_request_get_uri(request)));
  if (!file || !asked_by_local_page(request)) {
    fail(request, {});
    return;
  }
  GTask* task = g_task_new(nullptr, nullptr, answer_cb, nullptr);
  g_task_set_task_data(task, new LocalJob(request, reader, *file), delete_job_cb);
  g_task_run_in_thread(task, read_file_cb);
  g_object_unref(task);
}

void delete_reader_cb(gpointer data) {
  delete static_cast<std::shared_ptr<const LocalFileReader>*>(data);
}

}  // namespace

std::optional<std::string> local_deck_address(std::string_view uri) {
  const auto parts = parse(uri);
  if (!parts || parts->scheme != "file" || !(parts->host.empty() || parts->host == "localhost"))
    return std::nullopt;
  if (!names_deck_or_unit(parts->path)) return std::nullopt;
  std::string address = std::string(kLocalDeckScheme) + "://" + parts->path;
  if (!parts->query.empty()) address += "?" + parts->query;
  if (!parts->fragment.empty()) address += "#" + parts->fragment;
  return address;
}

std::optional<std::filesystem::path> local_deck_file(std::string_view uri) {
  const auto parts = parse(uri);
  if (!parts || parts->scheme != kLocalDeckScheme || !parts->host.empty() || parts->path.empty())
    return std::nullopt;
  char* unescaped = g_uri_unescape_string(parts->path.c_str(), nullptr);
  if (!unescaped) return std::nullopt;
  std::filesystem::path file(unescaped);
  g_free(unescaped);
  return file.lexically_normal();
}

void register_local_deck_scheme(WebKitWebContext* context, LocalFileReader reader) {
  auto* shared = new std::shared_ptr<const LocalFileReader>(
      std::make_shared<const LocalFileReader>(std::move(reader)));
  webkit_web_context_register_uri_scheme(context, kLocalDeckScheme, serve_local_deck_cb, shared,
                                         delete_reader_cb);
  // Local as "file:" is: a page of the web can neither load nor link to it. Its own pages may
  // load one another, other files and loopback servers.
  webkit_security_manager_register_uri_scheme_as_local(
      webkit_web_context_get_security_manager(context), kLocalDeckScheme);
}

}  // namespace lanyou::web
