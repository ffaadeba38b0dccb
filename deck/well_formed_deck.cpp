// well_formed_deck: one strict scan that accepts only decks needing no recovery. Start with
// DeckScanner::scan; every check that fails sends the deck back to libxml2's recovery, so the
// scan may be strict wherever being exact would cost code.
#include "deck/well_formed_deck.h"

#include "deck/deep_nesting.h"
#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <cstdint>
#include <vector>

namespace lanyou::deck {
namespace {

// Bytes that stand for themselves in text: printable ASCII but for "<", "&" and ">", and the
// line breaks and tab. Everything else is looked at one by one.
constexpr std::array<bool, 256> kPlainTextBytes = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '<' && c != '&' && c != '>';
  plain['\t'] = plain['\n'] = plain['\r'] = true;
  return plain;
}();

bool is_plain_text_byte(char c) { return kPlainTextBytes[static_cast<unsigned char>(c)]; }

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

// Whether a code point is a character that XML allows in a document.
bool is_xml_char(std::uint32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
}

// The length of the UTF-8 sequence at text[pos] when it is a well-formed encoding of a
// character XML allows; 0 otherwise.
std::size_t xml_char_length(std::string_view text, std::size_t pos) {
  std::size_t malformed = 0;
  const std::size_t length = text::utf8_sequence(text, pos, malformed);
  return length > 0 && is_xml_char(text::decode_utf8(text.substr(pos, length))) ? length : 0;
}

class DeckScanner {
 public:
  explicit DeckScanner(std::string_view text) : text_(text) {}

  std::optional<std::string> scan() {
    if (!skip_prolog() || !text_.substr(pos_).starts_with("<wml")) return std::nullopt;
    const std::size_t root_start = pos_;
    copied_until_ = root_start;
    if (!element_content()) return std::nullopt;
    const std::size_t root_end = pos_;
    skip_spaces();
    if (pos_ != text_.size()) return std::nullopt;
    out_.append(text_.substr(copied_until_, root_end - copied_until_));
    return std::move(out_);
  }

 private:
  bool at(std::string_view what) const { return text_.substr(pos_).starts_with(what); }

  // The XML declaration, white space, comments and a DOCTYPE without an internal subset, each
  // exactly as XML writes them, so that the whole text reads as well-formed and not only the root.
  bool skip_prolog() {
    if (at("<?xml") && !xml_declaration()) return false;
    bool had_doctype = false;
    for (;;) {
      skip_spaces();
      if (at("<!--")) {
        if (!comment()) return false;
      } else if (at("<!DOCTYPE") && !had_doctype) {
        had_doctype = true;
        if (!doctype()) return false;
      } else {
        return true;
      }
    }
  }

  // Skips white space and says whether there was any.
  bool skip_spaces() {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_space(text_[pos_])) ++pos_;
    return pos_ > start;
  }

  // "=" with optional white space around it, as between a name and its value.
  bool equals_sign() {
    skip_spaces();
    if (!at("=")) return false;
    ++pos_;
    skip_spaces();
    return true;
  }

  // Moves past the quote that opens a value and returns it; 0 when none stands here.
  char open_quote() {
    if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return 0;
    return text_[pos_++];
  }

  // White space, `keyword`, "=" with optional white space around it, and a quoted value, which
  // must be one of `values` when any are given, else a name of an encoding.
  bool pseudo_attribute(std::string_view keyword, std::initializer_list<std::string_view> values) {
    if (!skip_spaces() || !at(keyword)) return false;
    pos_ += keyword.size();
    if (!equals_sign()) return false;
    const char quote = open_quote();
    if (quote == 0) return false;
    const std::size_t end = text_.find(quote, pos_);
    if (end == std::string_view::npos) return false;
    const std::string_view value = text_.substr(pos_, end - pos_);
    pos_ = end + 1;
    if (values.size() > 0) return std::find(values.begin(), values.end(), value) != values.end();
    const auto encoding_char = [](char c) {
      return is_name_start(c) || (c >= '0' && c <= '9') || c == '.' || c == '-';
    };
    return !value.empty() && is_name_start(value[0]) && value[0] != '_' &&
           std::all_of(value.begin(), value.end(), encoding_char);
  }

  // "<?xml version="1.0" encoding="..." standalone="..."?>", the last two optional.
  bool xml_declaration() {
    pos_ += 5;
    if (!pseudo_attribute("version", {"1.0"})) return false;
    const std::size_t before_encoding = pos_;
    if (!pseudo_attribute("encoding", {})) pos_ = before_encoding;
    const std::size_t before_standalone = pos_;
    if (!pseudo_attribute("standalone", {"yes", "no"})) pos_ = before_standalone;
    skip_spaces();
    if (!at("?>")) return false;
    pos_ += 2;
    return true;
  }

  // A comment: characters XML allows, and no "--" before its end.
  bool comment() {
    pos_ += 4;
    while (pos_ < text_.size()) {
      if (at("--")) {
        if (!at("-->")) return false;
        pos_ += 3;
        return true;
      }
      const std::size_t length = xml_char_length(text_, pos_);
      if (length == 0) return false;
      pos_ += length;
    }
    return false;
  }

  // A quoted literal whose characters all pass `allowed`.
  template <typename Allowed>
  bool literal(Allowed allowed) {
    const char quote = open_quote();
    if (quote == 0) return false;
    while (pos_ < text_.size() && text_[pos_] != quote) {
      const std::size_t length = allowed(text_[pos_]) ? xml_char_length(text_, pos_) : 0;
      if (length == 0) return false;
      pos_ += length;
    }
    if (pos_ >= text_.size()) return false;
    ++pos_;
    return true;
  }

  // "<!DOCTYPE name>", with a SYSTEM or PUBLIC identifier, and no internal subset.
  bool doctype() {
    pos_ += 9;
    if (!skip_spaces() || name().empty()) return false;
    const auto public_id_char = [](char c) {
      return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '\r' ||
             c == '\n' || std::string_view("-'()+,./:=?;!*#@$_%").find(c) != std::string_view::npos;
    };
    const auto any_char = [](char) { return true; };
    const std::size_t before_id = pos_;
    if (skip_spaces() && (at("SYSTEM") || at("PUBLIC"))) {
      const bool is_public = at("PUBLIC");
      pos_ += 6;
      if (!skip_spaces()) return false;
      if (is_public && (!literal(public_id_char) || !skip_spaces())) return false;
      if (!literal(any_char)) return false;
    } else {
      pos_ = before_id;
    }
    skip_spaces();
    if (!at(">")) return false;
    ++pos_;
    return true;
  }

  // A plain name: ASCII, no colon. Empty when none starts here.
  std::string_view name() {
    const std::size_t start = pos_;
    if (pos_ < text_.size() && is_name_start(text_[pos_])) {
      ++pos_;
      while (pos_ < text_.size() && is_name_char(text_[pos_])) ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // The root element and everything in it, from its "<" to the position after its end tag.
  bool element_content() {
    std::vector<std::string_view> open;
    do {
      if (text_[pos_] != '<') {
        if (!text()) return false;
      } else if (at("</")) {
        pos_ += 2;
        if (name() != open.back()) return false;
        skip_spaces();
        if (!at(">")) return false;
        ++pos_;
        open.pop_back();
      } else if (at("<![CDATA[")) {
        if (!cdata_section()) return false;
      } else if (at("<!") || at("<?")) {
        return false;
      } else {
        ++pos_;
        const std::string_view tag = name();
        if (tag.empty() || open.size() >= kMostDepth) return false;  // libxml2 reads such decks, or flattens them
        if (open.empty() && tag != "wml") return false;
        // Cards belong right below the root; recovery moves nested ones there.
        if (tag == "card" && open.size() != 1) return false;
        bool empty = false;
        if (!attributes(empty)) return false;
        if (!empty) open.push_back(tag);
      }
    } while (!open.empty() && pos_ < text_.size());
    return open.empty();
  }

  // The attributes of a start tag and its end, "/>" (empty is set) or ">".
  bool attributes(bool& empty) {
    std::array<std::string_view, 16> names;
    std::size_t count = 0;
    for (;;) {
      const bool spaced = skip_spaces();
      if (pos_ >= text_.size()) return false;
      if (text_[pos_] == '>' || at("/>")) {
        empty = text_[pos_] == '/';
        pos_ += empty ? 2 : 1;
        return true;
      }
      if (!spaced) return false;  // attributes are set apart by white space
      const std::string_view attribute = name();
      if (attribute.empty() || attribute.starts_with("xmlns") || count == names.size()) return false;
      for (std::size_t i = 0; i < count; ++i) {
        if (names[i] == attribute) return false;
      }
      names[count++] = attribute;
      if (!equals_sign()) return false;
      const char quote = open_quote();
      if (quote == 0) return false;
      while (pos_ < text_.size() && text_[pos_] != quote) {
        if (is_plain_text_byte(text_[pos_]) || text_[pos_] == '>') {
          ++pos_;
        } else if (text_[pos_] == '<' || !character_or_reference()) {
          return false;
        }
      }
      if (pos_ >= text_.size()) return false;
      ++pos_;
    }
  }

  // Character data up to the next "<". Plain ASCII, most of any deck, takes the short loop.
  bool text() {
    while (pos_ < text_.size()) {
      while (pos_ < text_.size() && is_plain_text_byte(text_[pos_])) ++pos_;
      if (pos_ == text_.size()) break;
      const char c = text_[pos_];
      if (c == '<') return true;
      // "]]>" may not stand in text.
      if (c == '>' && pos_ >= 2 && text_.substr(pos_ - 2, 2) == "]]") return false;
      if (c == '>') {
        ++pos_;
      } else if (!character_or_reference()) {
        return false;
      }
    }
    return true;
  }

  // One character XML allows, or one reference that needs no declaration.
  bool character_or_reference() {
    if (text_[pos_] != '&') {
      const std::size_t length = xml_char_length(text_, pos_);
      pos_ += length;
      return length > 0;
    }
    const std::size_t end = text_.find(';', pos_);
    if (end == std::string_view::npos) return false;
    const std::string_view reference = text_.substr(pos_ + 1, end - pos_ - 1);
    pos_ = end + 1;
    if (reference == "lt" || reference == "gt" || reference == "amp" || reference == "quot" || reference == "apos") {
      return true;
    }
    if (reference.size() < 2 || reference[0] != '#') return false;
    const bool hex = reference[1] == 'x';
    const std::string_view digits = reference.substr(hex ? 2 : 1);
    if (digits.empty() || digits.size() > 8) return false;
    std::uint32_t code = 0;
    for (const char c : digits) {
      std::uint32_t digit = 0;
      if (c >= '0' && c <= '9') digit = static_cast<std::uint32_t>(c - '0');
      else if (hex && c >= 'a' && c <= 'f') digit = static_cast<std::uint32_t>(c - 'a' + 10);
      else if (hex && c >= 'A' && c <= 'F') digit = static_cast<std::uint32_t>(c - 'A' + 10);
      else return false;
      code = code * (hex ? 16 : 10) + digit;
    }
    return is_xml_char(code);
  }

  // A CDATA section, written as the escaped text that recovery makes of it.
  bool cdata_section() {
    const std::size_t start = pos_;
    pos_ += 9;
    const std::size_t end = text_.find("]]>", pos_);
    if (end == std::string_view::npos) return false;
    out_.append(text_.substr(copied_until_, start - copied_until_));
    while (pos_ < end) {
      const char c = text_[pos_];
      const std::size_t length = xml_char_length(text_, pos_);
      if (length == 0) return false;
      if (c == '&') out_ += "&amp;";
      else if (c == '<') out_ += "&lt;";
      else if (c == '>') out_ += "&gt;";
      else out_.append(text_.substr(pos_, length));
      pos_ += length;
    }
    pos_ = end + 3;
    copied_until_ = pos_;
    return true;
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  // The output is the text itself from the root on, except where CDATA sections were rewritten:
  // out_ holds what is written up to copied_until_.
  std::string out_;
  std::size_t copied_until_ = 0;
};

}  // namespace

std::optional<std::string> well_formed_deck(std::string_view text) { return DeckScanner(text).scan(); }

}  // namespace lanyou::deck
