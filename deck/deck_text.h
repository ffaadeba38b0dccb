// The text of a deck as libxml2 should read it: UTF-8 decoded from the charset the converter
// chose, with the common faults of real decks mended so that recovery keeps their structure. Start with
// deck_text_as_utf8, then repair_markup.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::deck {

// The deck's bytes as well-formed UTF-8. UTF-8 pages lose a leading byte-order mark; GBK and its
// subset GB2312 go through the working code page's decoder; any other charset iconv knows is
// decoded by iconv; a name iconv does not know is read as GBK, the code page the converter
// labels such pages with. Invalid sequences become U+FFFD.
std::string deck_text_as_utf8(std::string_view bytes, std::string_view charset);

// The text mended where decks are commonly malformed in ways that recovery alone handles badly:
// - every named reference of XML or HTML 4 (&amp;, &nbsp;, &copy;, ...) is written as a numeric
//   character reference, and every "&" that starts no reference as "&#38;": libxml2 drops named
//   references once a document has turned out malformed, but keeps numeric ones. Names that are
//   neither XML's nor HTML's stay references, for the deck's own DOCTYPE to declare.
// - elements that WML always keeps empty (br, img, timer, setvar, postfield, meta, access, noop)
//   are closed where they open, and their end tags dropped: an unclosed "<br>" would otherwise
//   swallow the next end tag, and every card after it would nest inside the one before.
// - a "<" that starts no markup (before a blank, "<", "=", a digit, any character other than an
//   ASCII letter, "_", ":", "/", "!" or "?", or at the end) is text, written as "&#60;", as an
//   HTML parser reads it: a chat's paging link "<a href="p1.wml"><<上一页</a>" keeps its words.
// Comments and CDATA sections are copied unchanged.
std::string repair_markup(std::string_view text);

}  // namespace lanyou::deck
