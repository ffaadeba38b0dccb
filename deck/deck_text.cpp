// Decoding a deck's bytes to UTF-8 and mending its common faults before libxml2's recovery.
// Start with deck_text_as_utf8; repair_markup is one pass over the text.
#include "deck/deck_text.h"

#include "deck/markup_scan.h"

#include "text/ascii_text.h"
#include "text/codepage.h"

#include <libxml/HTMLparser.h>

#include <iconv.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <cerrno>
#include <memory>
#include <optional>

namespace lanyou::deck {
namespace {

using text::equals_ignoring_ascii_case;

constexpr std::string_view kReplacementCharacter = "\xEF\xBF\xBD";

bool names_any(std::string_view charset, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names) {
    if (equals_ignoring_ascii_case(charset, name)) return true;
  }
  return false;
}

struct IconvCloser {
  void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};

// Decodes with iconv, each sequence iconv refuses read as one U+FFFD; nothing when iconv does
// not know the charset.
std::optional<std::string> iconv_to_utf8(std::string_view bytes, std::string_view charset) {
  const std::string from(charset);
  iconv_t opened = iconv_open("UTF-8", from.c_str());
  if (opened == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  std::unique_ptr<void, IconvCloser> handle(opened);
  std::string out;
  out.reserve(bytes.size() * 2);
  std::array<char, 8192> buffer;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    char* in_ptr = const_cast<char*>(bytes.data() + pos);
    std::size_t in_left = bytes.size() - pos;
    char* out_ptr = buffer.data();
    std::size_t out_left = buffer.size();
    const std::size_t result = iconv(opened, &in_ptr, &in_left, &out_ptr, &out_left);
    const int error = errno;
    out.append(buffer.data(), static_cast<std::size_t>(out_ptr - buffer.data()));
    pos = static_cast<std::size_t>(in_ptr - bytes.data());
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    out += kReplacementCharacter;
    ++pos;
  }
  return out;
}

bool is_digit(char c, bool hex) {
  return (c >= '0' && c <= '9') || (hex && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

// The code point of a named reference that XML predefines or HTML 4 declares, or 0.
unsigned known_entity(std::string_view name) {
  constexpr std::pair<std::string_view, unsigned> kXmlEntities[] = {
      {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
  for (const auto& [xml_name, code] : kXmlEntities) {
    if (name == xml_name) return code;
  }
  if (name.size() > 16) return 0;
  const std::string terminated(name);
  const htmlEntityDesc* html = htmlEntityLookup(reinterpret_cast<const xmlChar*>(terminated.c_str()));
  return html != nullptr ? html->value : 0;
}

// Length of the numeric character reference "&#...;" at text[pos], or 0.
std::size_t numeric_reference_length(std::string_view text, std::size_t pos) {
  std::size_t end = pos + 2;
  const bool hex = end < text.size() && (text[end] == 'x' || text[end] == 'X');
  if (hex) ++end;
  const std::size_t digits = end;
  while (end < text.size() && is_digit(text[end], hex)) ++end;
  if (end == digits || end >= text.size() || text[end] != ';') return 0;
  return end + 1 - pos;
}

// Copies a comment or CDATA section that starts at text[pos] unchanged and returns the position
// after it; returns pos when none starts there.
std::size_t copy_unparsed_section(std::string_view text, std::size_t pos, std::string& out) {
  constexpr std::pair<std::string_view, std::string_view> kSections[] = {{"<!--", "-->"}, {"<![CDATA[", "]]>"}};
  for (const auto& [open, close] : kSections) {
    if (text.compare(pos, open.size(), open) != 0) continue;
    const std::size_t found = text.find(close, pos + open.size());
    const std::size_t end = found == std::string_view::npos ? text.size() : found + close.size();
    out.append(text.substr(pos, end - pos));
    return end;
  }
  return pos;
}

// Whether the "<" at text[pos] can start markup: a tag ("<card", "</p", "<_x"), a comment, a
// CDATA section, a declaration or a processing instruction. Any other "<" (before a blank,
// another "<", "=", a digit, a Chinese character, or at the end) is text, as an HTML parser and
// the converted page take it; libxml2 would drop it with the text after it.
bool starts_markup(std::string_view text, std::size_t pos) {
  if (pos + 1 >= text.size()) return false;
  const char c = text[pos + 1];
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c == '/' || c == '!' || c == '?';
}

bool is_empty_element(std::string_view name) {
  constexpr std::string_view kEmptyElements[] = {"br", "img", "timer", "setvar", "postfield", "meta", "access", "noop"};
  return std::find(std::begin(kEmptyElements), std::end(kEmptyElements), name) != std::end(kEmptyElements);
}

// Copies the start or end tag of an always-empty element at text[pos], closed where it opens,
// or drops it when it is an end tag; returns the position after it, or pos for any other tag.
std::size_t copy_empty_element_tag(std::string_view text, std::size_t pos, std::string& out) {
  const bool end_tag = pos + 1 < text.size() && text[pos + 1] == '/';
  const std::size_t name_start = pos + (end_tag ? 2 : 1);
  std::size_t name_end = name_start;
  while (name_end < text.size() && is_name_char(text[name_end])) ++name_end;
  if (!is_empty_element(text.substr(name_start, name_end - name_start))) return pos;
  const std::size_t end = tag_end(text, pos);
  if (end == std::string_view::npos) return pos;
  if (end_tag) return end;
  const std::string_view tag = text.substr(pos, end - pos);
  if (tag.ends_with("/>")) {
    out.append(tag);
  } else {
    out.append(tag.substr(0, tag.size() - 1));
    out += "/>";
  }
  return end;
}

}  // namespace

std::string deck_text_as_utf8(std::string_view bytes, std::string_view charset) {
  // Every charset a WML deck comes in reads ASCII as ASCII, and most decks are ASCII throughout:
  // they need no decoder at all.
  if (std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    return std::string(bytes);
  }
  if (names_any(charset, {"UTF-8", "UTF8"})) {
    constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
    if (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
    return text::sanitize_utf8(bytes);
  }
  if (names_any(charset, {"ISO-8859-1", "ISO8859-1", "LATIN1", "L1"})) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char c : bytes) text::append_utf8(out, static_cast<unsigned char>(c));
    return out;
  }
  if (!names_any(charset, {"GB2312", "GBK", "X-GBK", "CP936", "EUC-CN", ""})) {
    if (auto decoded = iconv_to_utf8(bytes, charset)) return std::move(*decoded);
  }
  return text::gbk_to_utf8(bytes);
}

std::string repair_markup(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  std::size_t pos = 0;
  while (pos < text.size()) {
    // A plain loop: find_first_of would search its two-character set once per character.
    std::size_t next = pos;
    while (next < text.size() && text[next] != '&' && text[next] != '<') ++next;
    if (next == text.size()) break;
    out.append(text.substr(pos, next - pos));
    pos = next;
    if (text[pos] == '<') {
      if (!starts_markup(text, pos)) {
        out += "&#60;";
        ++pos;
        continue;
      }
      std::size_t after = copy_unparsed_section(text, pos, out);
      if (after == pos) after = copy_empty_element_tag(text, pos, out);
      if (after == pos) out += text[pos++];
      else pos = after;
      continue;
    }
    if (pos + 1 < text.size() && text[pos + 1] == '#') {
      if (const std::size_t length = numeric_reference_length(text, pos)) {
        out.append(text.substr(pos, length));
        pos += length;
        continue;
      }
    }
    std::size_t end = pos + 1;
    while (end < text.size() && is_name_char(text[end])) ++end;
    if (end > pos + 1 && end < text.size() && text[end] == ';') {
      const std::string_view name = text.substr(pos + 1, end - pos - 1);
      if (const unsigned code = known_entity(name)) {
        out += "&#" + std::to_string(code) + ";";
      } else {
        out.append(text.substr(pos, end + 1 - pos));
      }
      pos = end + 1;
      continue;
    }
    out += "&#38;";
    ++pos;
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace lanyou::deck
