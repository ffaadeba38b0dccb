// The decks of wbxml_decks.h. WML 1.1 tokens: wml 0x3F, card 0x27, p 0x20 (0x40 adds content,
// 0x80 attributes), attribute id 0x55, an inline string 0x03 ... 0x00, END 0x01.
#include "tests/support/wbxml_decks.h"

namespace lanyou::test_support {

std::string wbxml_deck(std::string_view body) { return std::string("\x01\x04\x6a\x00", 4) + std::string(body); }

std::string entity_past_limit_deck() { return wbxml_deck(std::string("\x7f\x02\x88\x80\x80\x80\x00\x01", 8)); }

std::string nested_wbxml_deck(std::size_t depth) {
  return wbxml_deck("\x7f\x67" + std::string(depth, '\x60') + std::string(depth + 2, '\x01'));
}

std::string wbxml_deck_with_attributes(std::size_t count) {
  std::string body = "\x7f\xa7";
  body.reserve(body.size() + count * 4 + 2);
  for (std::size_t i = 0; i < count; ++i) body.append("\x55\x03x", 3).push_back('\0');
  return wbxml_deck(body + "\x01\x01");
}

}  // namespace lanyou::test_support
