// A libcurl client for the filtering proxy's tests: one easy handle that goes through a given
// proxy and keeps its connection alive between requests. Start with CurlClient::get.
#pragma once

#include <curl/curl.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanyou::filter::http_tests {

struct Reply {
  CURLcode code = CURLE_OK;
  long status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // How many new connections to the proxy this request opened (0 when it reused one).
  long new_connections = 0;

  // The value of a header, compared without letter case; empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

class CurlClient {
 public:
  // proxy: "127.0.0.1:<port>" of the proxy every request goes through.
  explicit CurlClient(const std::string& proxy);

  Reply get(const std::string& url);
  // Like get, but hands the body to sink piece by piece instead of keeping it.
  Reply get_streamed(const std::string& url, std::function<void(std::string_view)> sink);

 private:
  struct Cleanup {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
  };
  std::unique_ptr<CURL, Cleanup> handle_;
};

// Compares two byte strings and, when they differ, says where instead of printing both whole.
::testing::AssertionResult same_bytes(std::string_view actual, std::string_view expected);

}  // namespace lanyou::filter::http_tests
