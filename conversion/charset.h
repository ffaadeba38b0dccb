// The UTF-8 ends of the conversion: which charset names mean UTF-8, and the decoding into and
// encoding out of the GBK working text. Start with decode_utf8_page.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::conversion {

// True when the name, ASCII letters upper-cased, is exactly "UTF-8".
bool names_utf8(std::string_view charset);
// A UTF-8 page as GBK working text: a leading byte-order mark dropped, malformed bytes read as
// U+FFFD, and every character GBK lacks kept as a numeric character reference. With
// `mark_replacements`, U+FFFD is held as the one byte text::kReplacementMark instead of its
// reference: no pass tells the two apart, and a page of malformed bytes stays its own size.
std::string decode_utf8_page(std::string_view text, bool mark_replacements);
// GBK working text back to UTF-8 with `ending` (ASCII) appended. With `mark_replacements`, each
// replacement mark is written as the reference it stands for.
std::string encode_utf8_page(std::string_view text, std::string_view ending, bool mark_replacements);

}  // namespace lanyou::conversion
