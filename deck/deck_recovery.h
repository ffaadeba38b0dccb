// Deck recovery: any WML deck as found in the wild, malformed ones included, turned into a
// well-formed `wml` tree for the page runtime. Start with recover_deck.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanyou::deck {

// The deck's `wml` element, re-serialised as well-formed UTF-8 XML without prolog or DOCTYPE,
// every entity reference resolved to its character. `body` is the deck's bytes, `charset` the
// charset the converter read them in (its PageCharset). libxml2 recovers what it can from
// malformed markup (unclosed or mismatched tags, bare "&", undeclared entities, a second root);
// when the text before the root does not parse, parsing starts again at "<wml". Nothing when no
// `wml` element comes out (an XHTML page, or no markup at all). Loads nothing from the network
// or from files, and stays within libxml2's default limits on depth and size: a deck nested
// deeper than libxml2 reads is read again with its deepest levels flattened (flatten_deep_nesting),
// so that it keeps all of its text.
std::optional<std::string> recover_deck(std::string_view body, std::string_view charset);

}  // namespace lanyou::deck
