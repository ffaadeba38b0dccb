// The elements that carry a recovered WML deck and the runtime script into a converted page.
// Start with runtime_elements: the filter appends its text after ConvertWmlPage's output.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::runtime {

// The id of the inert element that holds the deck, as the runtime script looks it up.
inline constexpr std::string_view kDeckElementId = "lanyou-wml-deck";

// The deck as an inert script element (its UTF-8 XML in base64, so it survives any page
// charset and no engine renders it), followed by the runtime script and, when the deck names a
// WMLScript unit (".wmls" in any letter case), the WMLScript engine. All are preceded by an end
// tag that closes a template element left open by the converted page. The text is pure ASCII.
std::string runtime_elements(std::string_view deck_xml_utf8);

// The runtime script alone, as embedded at build time.
std::string_view wml_runtime_text();

}  // namespace lanyou::runtime
