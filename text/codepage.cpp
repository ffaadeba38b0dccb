// Code-page conversions for the working code page GBK: one pass over the text with our own
// UTF-8 decoder and GBK tables read once from glibc iconv, so every byte costs the same whatever
// the text holds. Start with utf8_to_gbk; sanitize_utf8 is the decoder.
#include "text/codepage.h"

#include "text/codepage_tables.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace lanyou::text {

namespace {

bool in_range(unsigned char byte, unsigned char low, unsigned char high) { return byte >= low && byte <= high; }

}  // namespace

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

namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";
constexpr std::string_view kReplacementReference = "&#xFFFD;";
constexpr char32_t kReplacementCharacter = 0xFFFD;

// How a character GBK lacks is written, as `unmappable` chooses: as one byte ("?" or
// kReplacementMark), or as its numeric character reference, such as "&#x1F600;". The reference
// is written by hand: this runs once per character GBK lacks, which may be every character of a
// page, and a formatted print would cost more than the rest of the conversion together.
class UnmappableForm {
 public:
  explicit UnmappableForm(Unmappable unmappable) : unmappable_(unmappable) {}

  std::size_t size(char32_t code_point) const {
    return as_reference(code_point) ? kReferenceFrame + hex_digits(code_point) : 1;
  }

  // Writes `count` copies of the form of code_point at `out` and returns where they end.
  char* write(char32_t code_point, std::size_t count, char* out) const {
    if (!as_reference(code_point)) {
      std::memset(out, unmappable_ == Unmappable::question_mark ? '?' : kReplacementMark, count);
      return out + count;
    }
    const std::size_t digits = hex_digits(code_point);
    for (std::size_t copy = 0; copy < count; ++copy) {
      constexpr char kHexDigits[] = "0123456789ABCDEF";
      // The reference's first three bytes; its digits and ";" follow, and no terminator.
      std::memcpy(out, "&#x", 3);  // NOLINT(bugprone-not-null-terminated-result)
      char32_t rest = code_point;
      for (std::size_t digit = digits; digit > 0; --digit) {
        out[2 + digit] = kHexDigits[rest & 0xF];
        rest >>= 4;
      }
      out[3 + digits] = ';';
      out += kReferenceFrame + digits;
    }
    return out;
  }

 private:
  static constexpr std::size_t kReferenceFrame = 4;  // "&#x" and ";"

  bool as_reference(char32_t code_point) const {
    return unmappable_ == Unmappable::character_reference ||
           (unmappable_ == Unmappable::reference_or_mark && code_point != kReplacementCharacter);
  }

  static std::size_t hex_digits(char32_t code_point) {
    return std::max<std::size_t>((std::bit_width(static_cast<std::uint32_t>(code_point)) + 3) / 4, 1);
  }

  Unmappable unmappable_;
};

// True for a byte that starts no UTF-8 sequence: a continuation byte where a character should
// start, or a byte that never occurs in UTF-8. Each is a malformed part of its own.
bool is_lone_byte(unsigned char byte) { return (byte >= 0x80 && byte <= 0xC1) || byte >= 0xF5; }

// The end of the run of ASCII bytes that starts at `pos`. Markup is mostly ASCII, so the run is
// looked over eight bytes at a time.
std::size_t ascii_run_end(std::string_view text, std::size_t pos) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080u;
  for (std::uint64_t word = 0; pos + sizeof word <= text.size(); pos += sizeof word) {
    std::memcpy(&word, text.data() + pos, sizeof word);
    if ((word & kHighBits) != 0) break;
  }
  while (pos < text.size() && static_cast<unsigned char>(text[pos]) < 0x80) ++pos;
  return pos;
}

// How many kReplacementMark bytes the text holds. Most texts hold none, and memchr passes over
// them faster than counting does.
std::size_t count_marks(std::string_view text) {
  const std::size_t first = text.find(kReplacementMark);
  return first == std::string_view::npos ? 0 : std::count(text.begin() + first, text.end(), kReplacementMark);
}

bool is_continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// True when `second` may follow `lead` (0xE0..0xEF) in a three-byte sequence: E0 rules out
// overlong forms and ED surrogates, by narrowing the continuation range.
bool fits_after_three_byte_lead(unsigned char lead, unsigned char second) {
  if (lead == 0xE0) return second >= 0xA0 && second <= 0xBF;
  if (lead == 0xED) return second >= 0x80 && second <= 0x9F;
  return is_continuation(second);
}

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

// Reads UTF-8 text as GBK and hands `sink` the GBK text in order: runs of ASCII as they stand,
// each GBK character as its bytes, and each character GBK lacks as its code point, `count` times
// over for a run of them. Malformed parts are read as U+FFFD, which GBK lacks.
template <typename Sink>
void read_as_gbk(std::string_view utf8, Sink& sink) {
  const GbkTables& tables = GbkTables::get();
  const auto* bytes = reinterpret_cast<const unsigned char*>(utf8.data());
  const std::size_t size = utf8.size();
  std::size_t pos = 0;
  while (pos < size) {
    const unsigned char lead = bytes[pos];
    if (lead < 0x80) {
      const std::size_t end = ascii_run_end(utf8, pos);
      sink.text(utf8.substr(pos, end - pos));
      pos = end;
      continue;
    }
    if (is_lone_byte(lead)) {
      std::size_t end = pos + 1;
      while (end < size && is_lone_byte(bytes[end])) ++end;
      sink.unmappable(kReplacementCharacter, end - pos);
      pos = end;
      continue;
    }
    char32_t code_point = 0;
    // Most characters of a page in Chinese or Korean take three bytes: read them at once.
    if (lead >= 0xE0 && lead <= 0xEF && pos + 2 < size && fits_after_three_byte_lead(lead, bytes[pos + 1]) &&
        is_continuation(bytes[pos + 2])) {
      code_point = (char32_t{lead} & 0x0F) << 12 | (char32_t{bytes[pos + 1]} & 0x3F) << 6 | (bytes[pos + 2] & 0x3F);
      pos += 3;
    } else {
      std::size_t consumed = 0;
      const std::size_t length = utf8_sequence(utf8, pos, consumed);
      code_point = length == 0 ? kReplacementCharacter : decode_utf8(utf8.substr(pos, length));
      pos += length == 0 ? consumed : length;
    }
    const std::uint16_t gbk = code_point <= 0xFFFF ? tables.encode[code_point] : 0;
    if (gbk >= 0x100) {
      sink.pair(gbk);
    } else if (gbk != 0) {
      sink.single(static_cast<char>(gbk));
    } else {
      sink.unmappable(code_point, 1);
    }
  }
}

// The size of the GBK text that read_as_gbk reads.
struct GbkSize {
  void text(std::string_view piece) { size += piece.size(); }
  void pair(std::uint16_t) { size += 2; }
  void single(char) { ++size; }
  void unmappable(char32_t code_point, std::size_t count) { size += count * form.size(code_point); }

  const UnmappableForm& form;
  std::size_t size = 0;
};

// Writes the GBK text that read_as_gbk reads into room measured by GbkSize.
struct GbkWriter {
  void text(std::string_view piece) {
    std::memcpy(at, piece.data(), piece.size());
    at += piece.size();
  }
  void pair(std::uint16_t gbk) {
    at[0] = static_cast<char>(gbk >> 8);
    at[1] = static_cast<char>(gbk & 0xFF);
    at += 2;
  }
  void single(char byte) { *at++ = byte; }
  void unmappable(char32_t code_point, std::size_t count) { at = form.write(code_point, count, at); }

  const UnmappableForm& form;
  char* at;
};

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
      pos = ascii_run_end(bytes, pos);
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
  const UnmappableForm form(unmappable);
  GbkSize measure{form};
  read_as_gbk(utf8, measure);
  std::string out;
  out.reserve(measure.size + room_after);
  out.resize(measure.size);
  GbkWriter writer{form, out.data()};
  read_as_gbk(utf8, writer);
  return out;
}

std::string gbk_to_utf8(std::string_view gbk, ReplacementMarks marks, std::size_t room_after) {
  const GbkTables& tables = GbkTables::get();
  std::string out;
  // Room for every character to grow by half, as Chinese text does, and for each mark's reference.
  const std::size_t marks_growth =
      marks == ReplacementMarks::as_reference ? count_marks(gbk) * (kReplacementReference.size() - 1) : 0;
  out.reserve(gbk.size() + gbk.size() / 2 + marks_growth + room_after);
  std::size_t pos = 0;
  while (pos < gbk.size()) {
    // Runs of ASCII go out whole.
    const std::size_t ascii_end = ascii_run_end(gbk, pos);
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
