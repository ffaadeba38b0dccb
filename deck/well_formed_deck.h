// The quick way through deck recovery: most decks on the web are already well-formed XML, and
// for them one scan replaces libxml2's parse, tidy and write. Start with well_formed_deck.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanyou::deck {

// The `wml` root element of a deck's UTF-8 text, when the text is a plain well-formed deck that
// recovery would leave as it is: an optional XML declaration, comments and a DOCTYPE without an
// internal subset before the root, then one `wml` element whose names are plain ASCII names
// without colons, whose attributes are unique and declare no namespace, whose references are
// numeric or XML's five, whose cards are children of the root, which holds no comment and no
// processing instruction, and which nests less than libxml2's depth limit; only white space
// after it. CDATA sections come out as escaped text, as recovery writes them. Nothing for any
// other text: recovery then does the work.
std::optional<std::string> well_formed_deck(std::string_view text);

}  // namespace lanyou::deck
