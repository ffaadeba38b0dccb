// The page the filtering proxy serves for a WML deck, built in one place for the proxy and for
// `wml2html --runtime`. Start with served_wml_page.
#pragma once

#include "conversion/wml_converter.h"

#include <string>
#include <string_view>

namespace lanyou::filter {

struct ServedPage {
  std::string html;
  std::string charset;       // the charset the page goes out in (served_charset of the converter's)
  std::string page_charset;  // the converter's own: the charset it read the deck in
  bool cut = false;          // whether the converted page was cut beside its deck
};

// ConvertWmlPage's page for `wml`, followed, when the deck can be recovered as XML, by the deck
// element and the runtime script (from `runtime_script_base`) carrying `nonce`; of a huge page
// only its beginning goes beside the deck, as the runtime shows the deck anyway.
ServedPage served_wml_page(std::string_view wml, const conversion::ConversionOptions& options,
                           std::string_view runtime_script_base, std::string_view nonce);

}  // namespace lanyou::filter
