// The text of a deck as libxml2 should read it: UTF-8 decoded from the charset the converter
// chose, with entity references rewritten so that recovery keeps them. Start with
// DeckTextAsUtf8, then ResolveReferences.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::deck {

// The deck's bytes as well-formed UTF-8. UTF-8 pages lose a leading byte-order mark; GBK and its
// subset GB2312 go through the working code page's decoder; any other charset iconv knows is
// decoded by iconv; a name iconv does not know is read as GBK, the code page the converter
// labels such pages with. Invalid sequences become U+FFFD.
std::string DeckTextAsUtf8(std::string_view bytes, std::string_view charset);

// The text with every named reference of XML or HTML 4 (&amp;, &nbsp;, &copy;, ...) written as
// a numeric character reference, and every "&" that starts no reference written as "&#38;".
// libxml2 drops named references once a document has turned out malformed, but keeps numeric
// ones, so after this a malformed deck keeps its ampersands and its non-breaking spaces.
// Comments and CDATA sections are copied unchanged; names that are neither XML's nor HTML's
// stay references, for the deck's own DOCTYPE to declare.
std::string ResolveReferences(std::string_view text);

}  // namespace lanyou::deck
