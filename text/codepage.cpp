// Code-page conversions for the working code page GBK: one pass over the text with our own
// UTF-8 decoder and GBK tables read once from glibc iconv, so every byte costs the same whatever
// the text holds. Start with utf8_to_gbk; sanitize_utf8 is the decoder.
#include "text/codepage.h"

#include "text/codepage_tables.h"

#include <algorithm>
#include <cstring>

namespace lanyou::text {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementReference = "&#xFFFD;";
constexpr char32_t kReplacementCharacter = 0xFFFD;

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at bytes[pos], or 0 when it is malformed; then
// `consumed` says how many bytes form its maximal malformed part (at least one).
std::size_t utf8_sequence(std::string_view bytes, std::size_t pos, std::size_t& consumed) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (in_range(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (in_range(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    consumed = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) {
      consumed = i;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(bytes[pos + i]);
    const bool fits = i == 1 ? in_range(byte, low, high) : in_range(byte, 0x80, 0xBF);
    if (!fits) {
      consumed = i;
      return 0;
    }
  }
  return length;
}

char32_t decode_utf8(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t value = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return value;
}

// The numeric character reference of a code point, such as "&#x1F600;", built by hand: this
// runs once per character GBK lacks, which may be every character of a page, and a formatted
// print would cost more than the rest of the conversion together.
struct CharacterReference {
  explicit CharacterReference(char32_t code_point) {
    constexpr char kHexDigits[] = "0123456789ABCDEF";
    char* start = text + sizeof text;
    *--start = ';';
    do {
      *--start = kHexDigits[code_point & 0xF];
      code_point >>= 4;
    } while (code_point != 0);
    for (const char c : {'x', '#', '&'}) *--start = c;
    begin = start;
  }
  std::string_view view() const { return {begin, static_cast<std::size_t>(text + sizeof text - begin)}; }

  char text[12];  // "&#x10FFFF;" at most
  const char* begin;
};

// The text written for a character GBK lacks, as `unmappable` chooses. It holds its own bytes.
struct UnmappableText {
  UnmappableText(char32_t code_point, Unmappable unmappable) : reference(code_point) {
    if (unmappable == Unmappable::question_mark) {
      text = "?";
    } else if (unmappable == Unmappable::reference_or_mark && code_point == kReplacementCharacter) {
      text = std::string_view(&kReplacementMark, 1);
    } else {
      text = reference.view();
    }
  }
  UnmappableText(const UnmappableText&) = delete;

  CharacterReference reference;
  std::string_view text;
};

// True for a byte that starts no UTF-8 sequence: a continuation byte where a character should
// start, or a byte that never occurs in UTF-8. Each is a malformed part of its own.
bool is_lone_byte(unsigned char byte) { return (byte >= 0x80 && byte <= 0xC1) || byte >= 0xF5; }

// Hands `emit` `count` copies of a short piece, a block of copies at a time.
template <typename Emit>
void emit_repeated(std::string_view piece, std::size_t count, Emit& emit) {
  char block[512];
  const std::size_t per_block = sizeof block / piece.size();
  for (std::size_t i = 0; i < std::min(count, per_block); ++i) {
    std::memcpy(block + i * piece.size(), piece.data(), piece.size());
  }
  while (count > 0) {
    const std::size_t copies = std::min(count, per_block);
    emit(std::string_view(block, copies * piece.size()));
    count -= copies;
  }
}

// Walks UTF-8 text as GBK: `emit` gets each piece of the GBK text in order. Malformed parts are
// read as U+FFFD, which GBK lacks, so they are written like any character GBK cannot hold.
template <typename Emit>
void for_each_gbk_piece(std::string_view utf8, Unmappable unmappable, Emit emit) {
  const GbkTables& tables = GbkTables::get();
  const UnmappableText replacement(kReplacementCharacter, unmappable);
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // Runs of ASCII go out whole.
    std::size_t ascii_end = pos;
    while (ascii_end < utf8.size() && static_cast<unsigned char>(utf8[ascii_end]) < 0x80) ++ascii_end;
    if (ascii_end > pos) {
      emit(utf8.substr(pos, ascii_end - pos));
      pos = ascii_end;
      continue;
    }
    // So do runs of bytes that start nothing, as one replacement each.
    std::size_t lone_end = pos;
    while (lone_end < utf8.size() && is_lone_byte(static_cast<unsigned char>(utf8[lone_end]))) ++lone_end;
    if (lone_end > pos) {
      emit_repeated(replacement.text, lone_end - pos, emit);
      pos = lone_end;
      continue;
    }
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(utf8, pos, consumed);
    const char32_t code_point = length == 0 ? kReplacementCharacter : decode_utf8(utf8.substr(pos, length));
    pos += length == 0 ? consumed : length;
    const std::uint16_t gbk = code_point <= 0xFFFF ? tables.encode[code_point] : 0;
    if (gbk >= 0x100) {
      const char pair[2] = {static_cast<char>(gbk >> 8), static_cast<char>(gbk & 0xFF)};
      emit(std::string_view(pair, 2));
    } else if (gbk != 0) {
      const char single = static_cast<char>(gbk);
      emit(std::string_view(&single, 1));
    } else {
      emit(UnmappableText(code_point, unmappable).text);
    }
  }
}

}  // namespace

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    if (static_cast<unsigned char>(bytes[pos]) < 0x80) {
      ++pos;
      continue;
    }
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(bytes, pos, consumed);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(bytes, pos, consumed);
    if (length == 0) {
      out += kReplacementUtf8;
      pos += consumed;
    } else {
      out.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string utf8_to_gbk(std::string_view utf8, Unmappable unmappable, std::size_t room_after) {
  // Measured first, so a page of characters GBK lacks, whose references take up to eight times
  // its size, is written into one allocation instead of being copied as the text grows.
  std::size_t size = 0;
  for_each_gbk_piece(utf8, unmappable, [&size](std::string_view piece) { size += piece.size(); });
  std::string out;
  out.reserve(size + room_after);
  for_each_gbk_piece(utf8, unmappable, [&out](std::string_view piece) { out.append(piece); });
  return out;
}

std::string gbk_to_utf8(std::string_view gbk, ReplacementMarks marks, std::size_t room_after) {
  const GbkTables& tables = GbkTables::get();
  std::string out;
  // Room for every character to grow by half, as Chinese text does, and for each mark's reference.
  const std::size_t marks_growth = marks == ReplacementMarks::as_reference
                                       ? std::count(gbk.begin(), gbk.end(), kReplacementMark) * (kReplacementReference.size() - 1)
                                       : 0;
  out.reserve(gbk.size() + gbk.size() / 2 + marks_growth + room_after);
  std::size_t pos = 0;
  while (pos < gbk.size()) {
    // Runs of ASCII go out whole.
    std::size_t ascii_end = pos;
    while (ascii_end < gbk.size() && static_cast<unsigned char>(gbk[ascii_end]) < 0x80) ++ascii_end;
    if (ascii_end > pos) {
      out.append(gbk.substr(pos, ascii_end - pos));
      pos = ascii_end;
      continue;
    }
    const auto byte = static_cast<unsigned char>(gbk[pos]);
    if (byte == static_cast<unsigned char>(kReplacementMark) && marks == ReplacementMarks::as_reference) {
      std::size_t marks_end = pos;
      while (marks_end < gbk.size() && gbk[marks_end] == kReplacementMark) ++marks_end;
      auto append = [&out](std::string_view piece) { out.append(piece); };
      emit_repeated(kReplacementReference, marks_end - pos, append);
      pos = marks_end;
      continue;
    }
    if (const char16_t single = tables.single[byte - 0x80]; single != 0) {
      append_utf8(out, single);
      ++pos;
      continue;
    }
    const bool has_trail = is_gbk_lead_byte(byte) && pos + 1 < gbk.size();
    const auto trail = has_trail ? static_cast<unsigned char>(gbk[pos + 1]) : 0;
    if (const char16_t character = has_trail ? tables.pair[(byte - 0x80) * 256 + trail] : 0; character != 0) {
      append_utf8(out, character);
      pos += 2;
      continue;
    }
    out += kReplacementUtf8;
    // Like the web's GBK decoder: a refused pair is dropped whole unless its second byte is
    // ASCII, which is then read again as a character of its own.
    pos += has_trail && trail >= 0x80 ? 2 : 1;
  }
  return out;
}

std::string expand_replacement_marks(std::string_view gbk) {
  std::string out;
  out.reserve(gbk.size());
  for (std::size_t at = 0; at < gbk.size();) {
    const std::size_t mark = std::min(gbk.find(kReplacementMark, at), gbk.size());
    out.append(gbk.substr(at, mark - at));
    if (mark < gbk.size()) out += kReplacementReference;
    at = mark + 1;
  }
  return out;
}

}  // namespace lanyou::text
