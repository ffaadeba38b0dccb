// The plain string operations of the converter passes: ASCII upper-casing, folding line breaks,
// trimming, and replacing a word wherever it occurs in any letter case. Start with
// replace_ignoring_case.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::conversion {

// A copy with a to z upper-cased and every other byte unchanged, so positions in the copy are
// positions in the text.
std::string ascii_upper(std::string_view text);

// Every run of CR and LF bytes, in any order and number, made one CR LF.
std::string fold_line_breaks(std::string text);

// The text without its leading and trailing bytes of value 32 or less.
std::string_view trim(std::string_view text);

// Every occurrence of `word`, ASCII letters compared without case, replaced by `replacement`,
// left to right without overlap. The text is read as GBK: an occurrence must begin at a
// character boundary, never on the second byte of a two-byte character. The search stops at
// the first NUL byte; everything from there on is kept as it is.
std::string replace_ignoring_case(std::string_view text, std::string_view word, std::string_view replacement);

}  // namespace lanyou::conversion
