// Decks nested deeper than libxml2 goes: libxml2 stops reading at its depth limit and drops the
// rest of the deck, so such a deck is read again with the excess levels taken out. Start with
// flatten_deep_nesting.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lanyou::deck {

// The deepest nesting recovery hands to libxml2, well below libxml2's own limit of 256 levels.
constexpr std::size_t kMostDepth = 200;

// The deck's root element and what it holds, from `text` (which starts at its "<wml"), written
// again as well-formed XML nested at most kMostDepth deep: an element that opens deeper loses
// its start and end tags and keeps its text and children in the element around it. Every end
// tag closes the innermost open element, whatever its name, as libxml2's recovery does, and the
// deck ends where its root closes. Comments and processing instructions go, CDATA sections
// become text, attributes that are not `name="value"` go, and a "<" that starts no tag stands
// as text. Each "<" of the result is one of the tags it writes, so libxml2 reads the nesting
// exactly as written here.
std::string flatten_deep_nesting(std::string_view text);

}  // namespace lanyou::deck
