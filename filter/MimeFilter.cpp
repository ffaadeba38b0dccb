// The conversion cycle of one WML response: decode, keep the raw bytes, convert, append the
// recovered deck for the page runtime, relabel.
// Start with TStrMimeFilter::ReportData.
#include "filter/MimeFilter.h"

#include "conversion/wml_converter.h"
#include "deck/deck_recovery.h"
#include "deck/wbxml_decoder.h"
#include "runtime/runtime_elements.h"

#include <variant>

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

  if (settings_.cache != nullptr) {
    if (auto file = settings_.cache->store(Url, *document)) {
      CacheFileName = file->string();
    } else {
      trace("WML cache file could not be written");
    }
  }

  const std::string_view content_type = field_text(header, http::field::content_type);
  std::string declared_charset = charset_parameter(content_type);
  if (is_wmlc_media_type(content_type)) {
    auto decoded = deck::DecodeWbxml(*document);
    if (auto* error = std::get_if<deck::WbxmlError>(&decoded)) {
      trace("WBXML deck could not be decoded (" + error->reason + ")");
      serve(header, body, wbxml_error_page(error->reason), "UTF-8");
      return true;
    }
    // The decoder writes UTF-8 whatever charset the tokenised deck used.
    document = std::move(std::get<std::string>(decoded));
    declared_charset = "UTF-8";
  }

  auto converted = conversion::ConvertWmlPage(
      *document, conversion::ConversionOptions{.ExePathUrl = settings_.exe_path_url, .declared_charset = declared_charset});
  std::string page = std::move(converted.html);
  if (auto deck = deck::RecoverDeck(*document, converted.PageCharset)) page += runtime::RuntimeElements(*deck);
  serve(header, body, std::move(page), served_charset(converted.PageCharset));
  return true;
}

void TStrMimeFilter::serve(http::fields& header, std::string& body, std::string page, std::string_view charset) {
  TotalSize = page.size();
  make_converted_header(header, charset, TotalSize);
  body = std::move(page);
}

}  // namespace lanyou::filter
