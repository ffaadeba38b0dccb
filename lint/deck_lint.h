// The lint for WML decks: what in a deck breaks the rules of WML 1.1, 1.2 or 1.3, or goes
// beyond what phones accepted. Start with lint_deck.
#pragma once

#include "lint/lint_message.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace lanyou::lint {

// Compiled decks larger than these drew warnings: 1.4 KB was the limit of early phones (the
// Nokia 7110 family), 3 KB that of many later ones.
constexpr std::size_t kSmallDeckLimit = 1400;
constexpr std::size_t kCommonDeckLimit = 3000;

// The messages about a deck's bytes, in the order of their place in the source. The bytes are
// read in the charset their XML declaration names (UTF-8 without one). A deck that is not
// well-formed XML gets libxml2's errors only (not-well-formed), since the other rules need
// the tree its markup means; bytes that are not UTF-8 in a deck read as UTF-8 are reported as
// not-well-formed too, but the rest of the deck, their characters replaced, is still checked. The DOCTYPE's public id
// chooses the version
// ("-//WAPFORUM//DTD WML 1.1//EN" and the like, any owner); a deck without one, or with
// another, is read as WML 1.3, the most permissive, so that only what no version allows is
// reported.
std::vector<Message> lint_deck(std::string_view bytes);

}  // namespace lanyou::lint
