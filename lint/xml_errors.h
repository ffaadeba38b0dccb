// Whether a deck is well-formed XML, as libxml2 reads it. Start with well_formedness_errors.
#pragma once

#include "lint/lint_message.h"

#include <string_view>
#include <vector>

namespace lanyou::lint {

// libxml2's errors on the UTF-8 text of a deck, each a not-well-formed error at the line and
// column libxml2 gives; empty when the text is well-formed. Nothing is loaded from the network
// or from files (no external DTD, no external entity). References to nbsp and shy count as
// declared when the deck has a DOCTYPE, since every WML DTD declares them.
std::vector<Message> well_formedness_errors(std::string_view utf8_text);

}  // namespace lanyou::lint
