// The pages that explain, in Chinese, why a page could not be shown: a refused connection, an
// unknown host, a time-out, a reset connection, an untrusted certificate, the companion proxy
// service out of reach, a WAP gateway that failed, a web process that ended. Start with error_page_html.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::filter {

enum class PageError {
  refused,
  unknown_host,
  timed_out,
  reset,
  other,
  certificate,
  companion_down,
  gateway_failed,
  crashed
};

struct ErrorPageText {
  PageError kind = PageError::other;
  // The address that failed; the retry link (the reload link of a page whose web process
  // ended) loads it again.
  std::string url;
  // The technical reason, shown in small print.
  std::string technical;
  // The prefix of style/main.css, so the page looks like the converted ones; empty for none.
  std::string style_base;
  // For a certificate: what is wrong with it, in words, and the address that continues anyway.
  std::string certificate_problem;
  std::string continue_url;
  // For a WAP gateway that failed: its address ("host:port"), which the page names in place of
  // the site's host.
  std::string gateway;
};

// A whole HTML document (UTF-8) for the failure; every text from outside is escaped.
std::string error_page_html(const ErrorPageText& text);

// The host of an address ("http://host:port/path" gives "host"), or the text itself.
std::string host_of(std::string_view url);

}  // namespace lanyou::filter
