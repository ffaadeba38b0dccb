// The tests' libcurl client: a reused easy handle, headers and body collected per request.
// Start with CurlClient::get_streamed, which every request goes through.
#include "tests/filter/curl_client.h"

#include <strings.h>

#include <algorithm>
#include <stdexcept>

namespace lanyou::filter::http_tests {
namespace {

// Holds the state of one request while curl_easy_perform runs. It lives on get_streamed's stack,
// and both callbacks reach it through their user pointer.
struct Transfer {
  Reply reply;
  std::function<void(std::string_view)> sink;
};

// libcurl calls this once for each complete header line. Returning anything but the full byte
// count would abort the transfer.
size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& transfer = *static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  const auto colon = line.find(':');
  if (line.rfind("HTTP/", 0) == 0) {
    transfer.reply.headers.clear();  // a new response (after a 100 Continue or a proxy's answer)
  } else if (colon != std::string_view::npos) {
    // "Content-Type: text/html\r\n" is stored as "Content-Type" and "text/html". The blank line
    // that ends the headers has no colon and is dropped.
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ')) {
      value.remove_suffix(1);
    }
    transfer.reply.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->sink(std::string_view(data, size * count));
  return size * count;
}

}  // namespace

std::string Reply::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    // Sizes are compared first because strncasecmp alone would accept a longer key that merely
    // starts with name. With duplicate headers the first one wins.
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return value;
  }
  return {};
}

bool Reply::has_header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strncasecmp(key.data(), name.data(), name.size()) == 0) return true;
  }
  return false;
}

CurlClient::CurlClient(const std::string& proxy) : handle_(curl_easy_init()) {
  if (!handle_) throw std::runtime_error("curl_easy_init failed");
  CURL* h = handle_.get();
  curl_easy_setopt(h, CURLOPT_PROXY, proxy.c_str());
  // An empty list overrides a no_proxy environment variable, which could otherwise send loopback
  // requests past the proxy under test.
  curl_easy_setopt(h, CURLOPT_NOPROXY, "");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, 20000L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
}

Reply CurlClient::get(const std::string& url) {
  std::string body;
  // If the transfer fails midway, the body keeps the bytes that arrived before the failure.
  Reply reply = get_streamed(url, [&body](std::string_view piece) { body.append(piece); });
  reply.body = std::move(body);
  return reply;
}

Reply CurlClient::get_streamed(const std::string& url, std::function<void(std::string_view)> sink) {
  CURL* h = handle_.get();
  Transfer transfer{{}, std::move(sink)};
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  // These pointers are set again for each request, since the previous Transfer died when its call
  // returned.
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
  transfer.reply.code = curl_easy_perform(h);
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &transfer.reply.status);
  curl_easy_getinfo(h, CURLINFO_NUM_CONNECTS, &transfer.reply.new_connections);
  // A member of a local is not moved implicitly, so without std::move the headers would be copied.
  return std::move(transfer.reply);
}

::testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected) {
  if (actual == expected) return ::testing::AssertionSuccess();
  // The search stops at the shorter length. "abc" against "abcd" reports a difference at 3, where
  // substr still accepts the position and yields an empty string.
  const auto common = std::min(actual.size(), expected.size());
  const auto at = static_cast<std::size_t>(
      std::mismatch(actual.begin(), actual.begin() + common, expected.begin()).first - actual.begin());
  return ::testing::AssertionFailure() << actual.size() << " bytes where " << expected.size()
                                       << " were expected, first difference at " << at << ": \""
                                       << actual.substr(at, 80) << "\" instead of \"" << expected.substr(at, 80)
                                       << "\"";
}

}  // namespace lanyou::filter::http_tests
