// The conversion cycle of one WML response: decode, keep the raw bytes, convert, relabel.
// Start with TStrMimeFilter::ReportData.
#include "filter/MimeFilter.h"

#include "conversion/wml_converter.h"

namespace lanyou::filter {

namespace http = boost::beast::http;

TStrMimeFilter::TStrMimeFilter(std::string url, const FilterSettings& settings)
    : Url(std::move(url)), settings_(settings) {}

void TStrMimeFilter::trace(std::string_view what) const {
  if (settings_.log) settings_.log(std::string(what) + ": " + Url);
}

bool TStrMimeFilter::ReportData(http::fields& header, std::string& body) {
  auto document = decode_content(body, field_text(header, http::field::content_encoding), settings_.body_cap);
  if (!document) {
    trace("WML body could not be decoded; passed on unconverted");
    return false;
  }

  auto converted = conversion::ConvertWmlPage(*document, settings_.exe_path_url);
  // The raw bytes go to the cache after the page has gone out: the writer thread takes them.
  if (settings_.cache != nullptr) {
    if (auto file = settings_.cache->store_later(Url, std::move(*document))) {
      CacheFileName = file->string();
    } else {
      trace("WML cache file could not be written");
    }
  }
  TotalSize = converted.html.size();
  make_converted_header(header, served_charset(converted.PageCharset), TotalSize);
  body = std::move(converted.html);
  return true;
}

}  // namespace lanyou::filter
