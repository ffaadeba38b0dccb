// A walk over a WBXML deck's tokens before libwbxml2 reads it: it refuses what that library
// cannot survive or takes too long over. Start with scan_wbxml.
#pragma once

#include "deck/wbxml_decoder.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace lanyou::deck {

// How far a deck may go. Phones kept compiled decks of a few kilobytes with a few dozen
// elements; the bounds leave real decks far behind and stop the shapes that crash libwbxml2
// (its parser recurses once per level) or make it slow (it appends each child and attribute at
// the end of a list it walks, so time grows with the square of siblings and of attributes).
struct WbxmlBounds {
  std::size_t depth = 1000;                 // elements open at once
  std::size_t children = 10000;             // children (elements, texts, PIs) of one element
  std::size_t attributes = 1000;            // attributes of one element
  std::size_t string_table = 1u << 20;      // bytes of the string table
  std::size_t text_from_table = 16u << 20;  // bytes that string-table references bring in
};

// Why the deck is refused, in English, or nothing when libwbxml2 may read it. The walk reads
// WBXML 1.0 to 1.3: version, public identifier, charset (from 1.1), string table, then the
// body's tokens. It refuses truncated input, a multi-byte integer longer than five bytes or past
// 32 bits, an entity of 0x80000000 or more, an index past the string table, and anything past
// the bounds. Bytes after the root element and its trailing processing instructions are left
// to libwbxml2.
std::optional<WbxmlError> scan_wbxml(std::string_view body, const WbxmlBounds& bounds = {});

}  // namespace lanyou::deck
