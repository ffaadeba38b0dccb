// The converted page, the deck element and the runtime script, put together.
#include "filter/served_page.h"

#include "deck/deck_recovery.h"
#include "filter/page_cut.h"
#include "filter/wml_response.h"
#include "runtime/runtime_elements.h"

namespace lanyou::filter {

ServedPage served_wml_page(std::string_view wml, const conversion::ConversionOptions& options,
                           std::string_view runtime_script_base, std::string_view nonce) {
  conversion::ConversionResult converted = conversion::ConvertWmlPage(wml, options);
  ServedPage page{.html = std::move(converted.html),
                  .charset = served_charset(converted.PageCharset),
                  .page_charset = converted.PageCharset};
  // Without a recovered deck the converted page is all there is to show, so it goes out whole,
  // with cut left false.
  if (auto deck = deck::recover_deck(wml, converted.PageCharset)) {
    // The cut comes before the runtime elements are appended, so it cannot drop them: 300 KiB of
    // markup shrinks to at most 256 KiB plus the notice.
    page.cut = cut_converted_page(page.html);
    page.html += runtime::runtime_elements(*deck, runtime_script_base, nonce);
  }
  return page;
}

}  // namespace lanyou::filter
