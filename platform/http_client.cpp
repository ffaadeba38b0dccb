// Performs one HTTP GET with its own libcurl handle, so requests on different threads share nothing.
// Start at http_get; the callbacks below collect the body and watch for a stop request.
#include "platform/http_client.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace lanyou::platform {
namespace {

struct CurlDeleter {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using CurlHandle = std::unique_ptr<CURL, CurlDeleter>;
using HeaderList = std::unique_ptr<curl_slist, SlistDeleter>;

// libcurl's global set-up must happen once, before handles are used from any thread.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect_body_cb(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

// libcurl calls this about once a second even while nothing arrives; a non-zero answer aborts.
int check_stop_cb(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::stop_token*>(user)->stop_requested() ? 1 : 0;
}

}  // namespace

std::vector<std::string> default_request_headers() {
  return {"Accept: text/html, */*", "User-Agent: Mozilla/3.0 (compatible; Indy Library)"};
}

HttpResult http_get(const std::string& url, const HttpGetOptions& options) {
  init_curl_once();
  HttpResult result;
  CurlHandle curl(curl_easy_init());
  if (!curl) {
    result.error = "cannot create a libcurl handle";
    return result;
  }
  HeaderList headers;
  for (const std::string& line : options.headers) {
    curl_slist* extended = curl_slist_append(headers.get(), line.c_str());
    if (extended == nullptr) {
      result.error = "out of memory";
      return result;
    }
    static_cast<void>(headers.release());  // the old list is the start of the extended one
    headers.reset(extended);
  }
  const std::string proxy = options.proxy.empty() ? std::string() : "http://" + options.proxy;

  CURL* h = curl.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // An empty proxy text switches off the proxies that environment variables would name.
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect_body_cb);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &result.body);
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, check_stop_cb);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &options.stop);

  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) {
    result.error = options.stop.stop_requested() ? "stopped" : curl_easy_strerror(code);
    result.body.clear();
    return result;
  }
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &result.status);
  result.completed = true;
  return result;
}

}  // namespace lanyou::platform
