// Conversions between the working code page (GBK), UTF-8 and Unicode code points, through GBK
// tables read once from glibc iconv.
// Start with utf8_to_gbk and gbk_to_utf8; the rest are the small pieces they and their callers share.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lanyou::text {

// A byte that GBK never uses: it is no character, starts none and ends none. Text on its way
// from UTF-8 through GBK back to UTF-8 may carry it in place of U+FFFD, which GBK lacks, so that
// each malformed part of a page stays one byte long there instead of the eight of its reference.
inline constexpr char kReplacementMark = '\xFF';

// What utf8_to_gbk writes for a character that GBK cannot hold.
enum class Unmappable {
  question_mark,        // "?", as the system's own code-page conversion does
  character_reference,  // an HTML numeric character reference such as "&#x1F600;"
  reference_or_mark,    // a character reference, except kReplacementMark for U+FFFD
};

// What gbk_to_utf8 writes for kReplacementMark.
enum class ReplacementMarks {
  as_replacement_character,  // U+FFFD itself, as for any byte that starts no GBK character
  as_reference,              // "&#xFFFD;", the reference the mark stands for
};

// True when the byte starts a two-byte GBK character (0x81 to 0xFE).
constexpr bool is_gbk_lead_byte(unsigned char byte) { return byte >= 0x81 && byte <= 0xFE; }

// The length of the GBK character that starts at text[pos]: 2 for a lead byte followed by
// another byte, else 1. A lead byte at the very end counts as one character of its own.
constexpr std::size_t gbk_char_length(std::string_view text, std::size_t pos) {
  return is_gbk_lead_byte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// Well-formed UTF-8: every malformed sequence becomes U+FFFD, one replacement per maximal
// malformed part, the way web browsers decode. Overlong forms and surrogates are malformed.
std::string sanitize_utf8(std::string_view bytes);

// True when the bytes are well-formed UTF-8 throughout (what sanitize_utf8 leaves unchanged).
bool is_valid_utf8(std::string_view bytes);

// UTF-8 to GBK. Malformed UTF-8 is read as U+FFFD first; a character GBK lacks (U+FFFD among
// them) is written as chosen by `unmappable`. `room_after` bytes are reserved beyond the text,
// for a caller that makes it grow.
std::string utf8_to_gbk(std::string_view utf8, Unmappable unmappable = Unmappable::question_mark,
                        std::size_t room_after = 0);

// GBK to UTF-8. A byte that starts no valid GBK character becomes U+FFFD; kReplacementMark
// becomes what `marks` says. `room_after` bytes are reserved beyond the text, for a caller that
// appends to the result.
std::string gbk_to_utf8(std::string_view gbk, ReplacementMarks marks = ReplacementMarks::as_replacement_character,
                        std::size_t room_after = 16);

// GBK with every kReplacementMark written as "&#xFFFD;", the reference it stands for.
std::string expand_replacement_marks(std::string_view gbk);

// Appends the UTF-8 form of one code point (at most U+10FFFF).
void append_utf8(std::string& out, char32_t code_point);

// The length of the well-formed UTF-8 sequence at bytes[pos] (shortest form, no surrogate, at
// most U+10FFFF), or 0 when it is malformed; then `consumed` says how many bytes form its maximal
// malformed part (at least one). The one UTF-8 decoder: the others here build on it.
std::size_t utf8_sequence(std::string_view bytes, std::size_t pos, std::size_t& consumed);

// The code point of one well-formed sequence, as utf8_sequence measured it.
char32_t decode_utf8(std::string_view sequence);

}  // namespace lanyou::text
