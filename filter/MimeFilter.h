// TStrMimeFilter: the filter state of one WML response on its way through the filtering proxy,
// and the cycle that turns the whole response into the HTML page the web engine gets.
// Start with TStrMimeFilter::ReportData; FilterSettings holds what all responses share.
#pragma once

#include "filter/shared_text.h"
#include "filter/wbmp_process.h"
#include "filter/wbxml_process.h"
#include "filter/site_charsets.h"
#include "filter/wml_cache.h"
#include "filter/wml_response.h"
#include "runtime/page_nonce.h"

#include <boost/beast/http/fields.hpp>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace lanyou::filter {

// What every response of one filtering proxy shares. The proxy owns it for its whole life.
struct FilterSettings {
  // The style base of converted pages (the converter's ExePathUrl): a URL ending in "/".
  std::string exe_path_url;
  // Where converted pages load the runtime scripts; empty writes them into each page.
  std::string runtime_script_base;
  // Where raw WML bytes are kept; no cache files are written when it is null.
  WmlCache* cache = nullptr;
  // The most a WML body may hold, before and after decoding, to be converted.
  std::size_t body_cap = kWmlBodyCap;
  // One line per failure that the filter works around; never shown to the user.
  std::function<void(std::string_view)> log;
  // The helper that decodes WBXML decks.
  std::filesystem::path wbxml_helper = default_wbxml_helper();
  // The helper that draws WBMP images as PNG.
  std::filesystem::path wbmp_helper = default_wbmp_helper();
  // The charsets the user chose for sites, or null.
  const SiteCharsets* site_charsets = nullptr;
  // Where the pages' nonces come from; each page asks the kernel for its own when null.
  runtime::PageNonces* nonces = nullptr;
};

// One response's filter state. The proxy makes one per WML response, hands it the whole body
// once, and then sends what it produced.
class TStrMimeFilter {
 public:
  TStrMimeFilter(std::string url, const FilterSettings& settings);

  // Decodes the whole body, converts it once, hands its raw bytes to the cache and rewrites
  // header and body into the HTML page, followed by the recovered deck and the page runtime
  // when the deck gives a `wml` tree. A WBXML deck is first decoded into WML text by the helper
  // process (so this may block for the helper's wall time); one that cannot be decoded is
  // answered with a short error page. Either page goes out with a content security policy that
  // lets only the browser's own scripts run (page_policy.h), by a nonce made for this response
  // alone. Returns false, leaving both untouched, when the body cannot be decoded whole; the
  // response then goes on unconverted, without a policy.
  bool ReportData(boost::beast::http::fields& header, std::string& body);

  // The request URL the response belongs to.
  const std::string Url;
  // The cache file that holds (once the cache's writer thread has written it) the response's raw
  // bytes; empty when none will be written.
  std::string CacheFileName;
  // Byte length of the served document.
  std::size_t TotalSize = 0;
  // Set before ReportData to have it keep DeckText: the deck as the converter read it (a WBXML
  // deck's decoded text; else the very bytes the cache file gets), and PageCharset, the charset
  // it was read in.
  bool KeepDeckText = false;
  SharedText DeckText;
  std::string PageCharset;

 private:
  void trace(std::string_view what) const;
  // Makes `page` the response's body, labelled text/html in the given charset, under the content
  // security policy of converted pages for its nonce.
  void serve(boost::beast::http::fields& header, std::string& body, std::string page, std::string_view charset,
             std::string_view nonce);

  const FilterSettings& settings_;
};

}  // namespace lanyou::filter
