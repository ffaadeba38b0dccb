// A recovered deck's tree written back as text, in one pass into one string. Start with
// tree_text; only deck recovery uses it.
#pragma once

#include <libxml/tree.h>

#include <string>

namespace lanyou::deck {

// The element and everything in it as well-formed UTF-8 XML that reads back as the same tree:
// names with their prefixes, the namespace declarations that have a namespace name, attribute
// values and text escaped where XML needs it (line ends and tabs in attribute values as character
// references, so that reading them back keeps them), empty elements closed where they open.
// Comments, processing instructions and entity references are left out; recovery's mending has
// removed them already. `size_hint` is how long the text is likely to be.
std::string tree_text(const xmlNode* element, std::size_t size_hint);

}  // namespace lanyou::deck
