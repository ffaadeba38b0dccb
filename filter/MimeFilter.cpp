// The conversion cycle of one WML response: decode, keep the raw bytes, convert, append the
// recovered deck for the page runtime, relabel.
// Start with TStrMimeFilter::ReportData.
#include "filter/MimeFilter.h"

#include "filter/page_policy.h"

#include "filter/served_page.h"
#include "filter/wbxml_process.h"
#include "runtime/page_nonce.h"

#include <variant>

namespace lanyou::filter {

namespace http = boost::beast::http;

TStrMimeFilter::TStrMimeFilter(std::string url, const FilterSettings& settings)
    : Url(std::move(url)), settings_(settings) {}

void TStrMimeFilter::trace(std::string_view what) const {
  if (settings_.log) settings_.log(std::string(what) + ": " + Url);
}

bool TStrMimeFilter::ReportData(http::fields& header, std::string& body) {
  // The body is replaced by the page below, so its bytes move into the document rather than being
  // copied.
  auto decoded_body = take_decoded_content(body, content_codings(header), settings_.body_cap);
  if (!decoded_body) {
    trace("WML body could not be decoded; passed on unconverted");
    return false;
  }
  // Held once for the cache file and, for a textual deck, the inspector's record of it.
  const SharedText document(std::move(*decoded_body));

  const std::string_view content_type = field_text(header, http::field::content_type);
  std::string page;
  std::string charset = "UTF-8";
  // The page's own token: its policy runs the runtime's scripts by it, and the runtime takes only
  // the deck element that carries it.
  const std::string nonce = settings_.nonces ? settings_.nonces->next() : runtime::make_page_nonce();
  // The WML text is the body itself, or a WBXML deck's text once decoded; the body stays as it
  // came, for the cache.
  SharedText deck_text = document;
  std::string_view wml = deck_text;
  std::string declared_charset = charset_parameter(content_type);
  bool convert = true;
  if (is_wmlc_media_type(content_type)) {
    auto decoded = decode_wbxml_apart(document, settings_.wbxml_helper);
    if (auto* error = std::get_if<deck::WbxmlError>(&decoded)) {
      trace("WBXML deck could not be decoded (" + error->reason + ")");
      page = wbxml_error_page(error->reason);
      convert = false;
    } else {
      deck_text = SharedText(std::move(std::get<std::string>(decoded)));
      wml = deck_text;
      // The decoder writes UTF-8 whatever charset the tokenised deck used.
      declared_charset = "UTF-8";
    }
  }
  if (convert) {
    const std::string chosen_charset = settings_.site_charsets ? settings_.site_charsets->for_url(Url) : std::string();
    ServedPage served = served_wml_page(wml,
                                        conversion::ConversionOptions{.ExePathUrl = settings_.exe_path_url,
                                                                      .declared_charset = declared_charset,
                                                                      .chosen_charset = chosen_charset},
                                        settings_.runtime_script_base, nonce);
    if (served.cut) trace("converted page cut beside its deck");
    if (KeepDeckText) DeckText = deck_text, PageCharset = served.page_charset;
    page = std::move(served.html);
    charset = std::move(served.charset);
  }
  // The raw bytes go to the cache after the page has gone out: the writer thread takes them.
  if (settings_.cache != nullptr) {
    if (auto file = settings_.cache->store_later(Url, document)) {
      CacheFileName = std::move(*file);
    } else {
      trace("WML cache file could not be written");
    }
  }
  serve(header, body, std::move(page), charset, nonce);
  return true;
}

void TStrMimeFilter::serve(http::fields& header, std::string& body, std::string page, std::string_view charset,
                           std::string_view nonce) {
  TotalSize = page.size();
  make_converted_header(header, charset, TotalSize);
  // A policy the site sent was written for a WML document, which runs no script; the page is the
  // filter's own, and its policy replaces any other.
  // The page is made for this response: its nonce is its own, and it names the runtime scripts
  // of this build. The engine keeps none of it, so a later visit never shows a page with a nonce
  // used before, or one whose scripts a newer build no longer serves. The site's validators go
  // too: they describe the deck, not this page.
  erase_fields(header, {http::field::cache_control, http::field::last_modified, http::field::expires, http::field::age},
               {"Content-Security-Policy", "Content-Security-Policy-Report-Only"});
  header.insert("Content-Security-Policy", converted_page_policy(nonce));
  header.insert(http::field::cache_control, "no-store");
  body = std::move(page);
}

}  // namespace lanyou::filter
