// How many bytes a deck takes once a WAP gateway has compiled it to WBXML, the size that
// phones limited. Start with estimated_wbxml_size.
#pragma once

#include "lint/source_tree.h"

#include <cstddef>
#include <string_view>

namespace lanyou::lint {

// The size of root compiled to WBXML as WML's token tables encode it: a four-byte header, one
// byte per known tag and attribute name (with the value prefixes the tables name, such as
// href="http://"), the tables' value tokens (".com/", "www.", ...), inline strings with their
// terminators, variable references as extension tokens, blanks collapsed as compilers do
// outside pre. Unknown names, and strings used three times or more, go to the string table.
// Strings are counted in the deck's own charset: one byte a character for single-byte code
// pages, two for the multi-byte East Asian ones (GBK, Big5, Shift_JIS, EUC), UTF-8's own length
// otherwise. An estimate: on the corpus's decks Kannel's compiler makes sizes that differ from it
// by 7 % on average (it shares repeated words of long texts too).
std::size_t estimated_wbxml_size(const SourceNode& root, std::string_view charset);

}  // namespace lanyou::lint
