// The elements that carry a recovered deck to the page runtime: appended after a converted page.
// Start with RuntimeElements.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::runtime {

// The text to append after the converted page: a script element of type
// "application/x-lanyou-wml-deck" holding the deck as base64, then the runtime script.
// `deck_xml_utf8` is well-formed UTF-8 XML whose root is `wml`, without DOCTYPE.
std::string RuntimeElements(std::string_view deck_xml_utf8);

}  // namespace lanyou::runtime
