// A small HTTP GET client over libcurl: one handle per request, explicit proxy or none, time-outs.
// Start at http_get; the update check and the watchdog's probe are its callers.
#pragma once

#include <chrono>
#include <stop_token>
#include <string>
#include <vector>

namespace lanyou::platform {

// The request headers the client sends unless told otherwise. The maker's version page and the
// probed portal have always seen these from this program.
std::vector<std::string> default_request_headers();

struct HttpGetOptions {
  // The HTTP proxy as "host:port"; empty sends the request straight to the host, whatever proxy
  // the environment (http_proxy and the like) names.
  std::string proxy;
  // Zero leaves libcurl's own connect time-out.
  std::chrono::milliseconds connect_timeout{0};
  // A bound on the whole request; zero sets none.
  std::chrono::milliseconds total_timeout{0};
  // Complete header lines ("Name: value").
  std::vector<std::string> headers = default_request_headers();
  // Asking it to stop ends the request within about a second, as a failure.
  std::stop_token stop;
};

struct HttpResult {
  bool completed = false;  // a whole response arrived
  long status = 0;         // its status code
  std::string body;
  std::string error;  // why the request failed, when it did

  // A whole response with a 2xx status; anything else (a redirect included) is no answer.
  bool ok() const { return completed && status >= 200 && status < 300; }
};

// GETs `url` (http or https only). Redirects are not followed. Never throws for network
// failures; they come back in the result.
HttpResult http_get(const std::string& url, const HttpGetOptions& options);

}  // namespace lanyou::platform
