// Small scanning steps over deck markup that the repairs before recovery and the flattening of
// deep decks share: what a name is made of and where a tag ends.
#pragma once

#include <cstddef>
#include <string_view>

namespace lanyou::deck {

// A byte that may stand in an element or attribute name as decks spell them: ASCII letters and
// digits, "_-.:", and every byte of a non-ASCII character.
inline bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
         c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
}

// The position after the ">" that ends the tag starting at text[pos], quoted values skipped,
// or npos when the tag never ends.
inline std::size_t tag_end(std::string_view text, std::size_t pos) {
  char quote = 0;
  for (std::size_t at = pos + 1; at < text.size(); ++at) {
    const char c = text[at];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return at + 1;
    } else if (c == '<') {
      return std::string_view::npos;
    }
  }
  return std::string_view::npos;
}

}  // namespace lanyou::deck
