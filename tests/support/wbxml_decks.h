// WBXML decks written byte by byte for tests, in the shapes that hurt libwbxml2: an entity past
// its limit, nesting tens of thousands deep, one element with a huge number of attributes.
// Start at wbxml_deck.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lanyou::test_support {

// A WBXML 1.1 deck of WML 1.1 in UTF-8 with an empty string table, followed by `body` (its tokens).
std::string wbxml_deck(std::string_view body);

// The 12 bytes whose entity (0x80000000) makes libwbxml2 assert.
std::string entity_past_limit_deck();

// wml, a card, and `depth` paragraphs each inside the one before, all closed.
std::string nested_wbxml_deck(std::size_t depth);

// wml and one card with `count` id attributes.
std::string wbxml_deck_with_attributes(std::size_t count);

}  // namespace lanyou::test_support
