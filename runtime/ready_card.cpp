// ready_card_element: reads the deck in one pass as the page's XML parser would (or gives up),
// writing its first card as the runtime's renderer draws it on the way, with every variable the
// card refers to taken as unset. Start with ready_card_element at the end.
#include "runtime/ready_card.h"

#include "text/ascii_text.h"
#include "text/codepage.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace lanyou::runtime {
namespace {

// The runtime draws the first card of a larger deck itself: reading the whole deck here would
// cost the filter more than the card saves the page, whose time grows with the deck's own.
constexpr std::size_t kMostReadyDeckBytes = 16 * 1024;
// Deeper than this the runtime shows markup as plain text; far deeper than any real card.
constexpr int kMostDepth = 100;
// As many elements as the runtime shows in one card (MAX_CARD_ELEMENTS).
constexpr int kMostElements = 10000;

// The words the runtime gives a softkey without a label, by its type (SOFTKEY_WORDS), and the
// text of an anchor without any (TEXTS.link), as character references.
constexpr std::pair<std::string_view, std::string_view> kSoftkeyWords[] = {
    {"accept", "&#x786E;&#x5B9A;"}, {"prev", "&#x8FD4;&#x56DE;"},    {"help", "&#x5E2E;&#x52A9;"},
    {"reset", "&#x91CD;&#x7F6E;"},  {"options", "&#x9009;&#x9879;"}, {"delete", "&#x5220;&#x9664;"},
    {"unknown", "&#x83DC;&#x5355;"}};
constexpr std::string_view kPrevWord = "&#x8FD4;&#x56DE;";
constexpr std::string_view kLinkWord = "&#x94FE;&#x63A5;";

// The elements a card never shows as its content (HIDDEN_TAGS).
bool hidden_tag(std::string_view tag) {
  static constexpr std::string_view kHidden[] = {"go",      "prev",  "refresh", "noop",    "setvar",   "postfield",
                                                 "onevent", "timer", "do",      "head",    "template", "card",
                                                 "access",  "meta",  "option",  "optgroup"};
  for (const std::string_view hidden : kHidden) {
    if (tag == hidden) return true;
  }
  return false;
}

bool task_tag(std::string_view tag) { return tag == "go" || tag == "prev" || tag == "refresh" || tag == "noop"; }

// The characters the script's trim() takes off: blanks, line ends and Unicode's spaces.
bool script_blank(char32_t c) {
  return (c >= '\t' && c <= '\r') || c == ' ' || c == 0xa0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200a) ||
         c == 0x2028 || c == 0x2029 || c == 0x202f || c == 0x205f || c == 0x3000 || c == 0xfeff;
}

// The character at `at` of the deck's UTF-8 (a malformed sequence reads as U+FFFD), and `at`
// moved past it.
char32_t next_character(std::string_view utf8, std::size_t& at) {
  std::size_t consumed = 0;
  const std::size_t length = text::utf8_sequence(utf8, at, consumed);
  if (length == 0) {
    at += consumed;
    return 0xFFFD;
  }
  const char32_t c = text::decode_utf8(utf8.substr(at, length));
  at += length;
  return c;
}

// The character outside ASCII at `at`, as next_character reads it, and `at` moved past it: two-
// and three-byte sequences that cannot be overlong or a surrogate are read here.
char32_t next_outside_ascii(std::string_view utf8, std::size_t& at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[at + i]); };
  const auto follows = [&](std::size_t i) { return at + i < utf8.size() && (byte(i) & 0xc0) == 0x80; };
  const unsigned lead = byte(0);
  if (lead >= 0xc2 && lead < 0xe0 && follows(1)) {
    const char32_t c = (lead & 0x1f) << 6 | (byte(1) & 0x3f);
    at += 2;
    return c;
  }
  if (lead > 0xe0 && lead < 0xf0 && lead != 0xed && follows(1) && follows(2)) {
    const char32_t c = (lead & 0x0f) << 12 | (byte(1) & 0x3f) << 6 | (byte(2) & 0x3f);
    at += 3;
    return c;
  }
  return next_character(utf8, at);
}

// Markup characters and every character outside ASCII as references, so the text is ASCII HTML.
// Runs of characters that stand for themselves are appended a run at a time.
void append_escaped(std::string& out, std::string_view utf8) {
  for (std::size_t at = 0; at < utf8.size();) {
    std::size_t run = at;
    while (run < utf8.size()) {
      const auto c = static_cast<unsigned char>(utf8[run]);
      if (c >= 0x80 || c == '&' || c == '<' || c == '>' || c == '"') break;
      ++run;
    }
    out.append(utf8.data() + at, run - at);
    at = run;
    if (at == utf8.size()) break;
    switch (utf8[at]) {
      case '&':
        out += "&amp;";
        ++at;
        continue;
      case '<':
        out += "&lt;";
        ++at;
        continue;
      case '>':
        out += "&gt;";
        ++at;
        continue;
      case '"':
        out += "&quot;";
        ++at;
        continue;
      default: break;
    }
    // "&#x" and the character's number in upper-case hexadecimal digits, without leading zeros.
    const auto c = static_cast<std::uint32_t>(next_outside_ascii(utf8, at));
    char reference[16] = {'&', '#', 'x'};
    std::size_t length = 3;
    int shift = 28;
    while (shift > 0 && (c >> shift) == 0) shift -= 4;
    for (; shift >= 0; shift -= 4) reference[length++] = "0123456789ABCDEF"[(c >> shift) & 0xf];
    reference[length++] = ';';
    out.append(reference, length);
  }
}

bool ascii_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The scheme of an address as the URL parser reads it (blanks and controls dropped), lower case,
// or empty when it has none.
std::string scheme_of(std::string_view href) {
  std::string scheme;
  for (const char c : href) {
    if (static_cast<unsigned char>(c) <= 0x20) continue;
    if (c == ':') return scheme.empty() ? std::string() : scheme;
    const bool letter = ascii_letter(c);
    if (scheme.empty() ? !letter : !(letter || (c >= '0' && c <= '9') || c == '+' || c == '.' || c == '-')) return {};
    scheme += letter && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  }
  return {};
}

// An address the runtime follows on any page, whatever the page's own address: no scheme, http
// or https (a deck read from disk follows local addresses too, which a page of the web does not).
bool followable(std::string_view href) {
  const std::string scheme = scheme_of(href);
  return scheme.empty() || scheme == "http" || scheme == "https";
}

// Left uninitialized where it is made, as a tag makes room for as many as it may have: only
// those a start tag reads are ever looked at.
struct Attribute {
  const char* name_data;
  std::size_t name_size;
  const char* raw_data;
  std::size_t raw_size;
  char quote;

  std::string_view name() const { return {name_data, name_size}; }
  std::string_view raw() const { return {raw_data, raw_size}; }
};

// A start tag as written; its attributes' values are checked but not yet read.
struct Tag {
  std::string_view name;
  std::string lowered;  // the name in lower case, as the runtime compares names
  std::array<Attribute, 16> attributes;
  std::size_t count = 0;
  bool empty = false;

  std::string_view tag() const { return lowered; }

  const Attribute* attribute(std::string_view key) const {
    for (std::size_t i = 0; i < count; ++i) {
      if (attributes[i].name() == key) return &attributes[i];
    }
    return nullptr;
  }
};

// A softkey as renderSoftkeys draws it: its button's class, type, name and label as HTML.
struct Softkey {
  std::string type;
  std::string name;
  std::string label;
  bool optional = false;
  bool shown = false;  // it has a task, and not noop
};

// A character that stands for itself in the deck's text and values alike.
constexpr bool plain(char c) { return c >= 0x20 && c < 0x7f && c != '&' && c != '<' && c != '>' && c != ']'; }

// For each byte, whether it stands for itself in text (kInText), in a value in double quotes
// (kInDoubleQuotes) or in single quotes (kInSingleQuotes); bytes outside ASCII are checked one
// character at a time.
constexpr unsigned char kInText = 1;
constexpr unsigned char kInDoubleQuotes = 2;
constexpr unsigned char kInSingleQuotes = 4;
constexpr std::array<unsigned char, 256> kStandsForItself = [] {
  std::array<unsigned char, 256> kinds{};
  for (int byte = 0; byte < 0x80; ++byte) {
    const char c = static_cast<char>(byte);
    if (plain(c) || c == '\n' || c == '\t') kinds[byte] |= kInText;
    if (plain(c) && c != '"') kinds[byte] |= kInDoubleQuotes;
    if (plain(c) && c != '\'') kinds[byte] |= kInSingleQuotes;
  }
  return kinds;
}();

// A strict one-pass reader of the plain XML that deck recovery writes: elements, attributes, text,
// comments and the five predefined and numeric character references. Anything else, or anything
// the page's XML parser would refuse, makes it give up, and the runtime reads the deck itself.
// Characters that an HTML parser reads otherwise than XML does (carriage returns, controls, the
// references to 0x80-0x9F that HTML takes as Windows-1252) make it give up too. While it reads
// the first card it writes that card's content as HTML (card_content and what it calls).
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  // The deck's first card's element as ready_card_element returns it, or empty.
  std::string ready_card();

 private:
  static bool allowed(char32_t c) {
    return c == '\t' || c == '\n' || (c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c < 0xd800) ||
           (c >= 0xe000 && c < 0xfffe) || (c >= 0x10000 && c < 0x110000);
  }

  static bool name_start(char c) { return ascii_letter(c) || c == '_'; }
  static bool name_char(char c) { return name_start(c) || (c >= '0' && c <= '9') || c == '.' || c == '-'; }

  bool more() const { return at_ < text_.size(); }
  char peek() const { return text_[at_]; }
  bool looking_at(std::string_view what) const {
    if (text_.size() - at_ < what.size()) return false;
    for (std::size_t i = 0; i < what.size(); ++i) {
      if (text_[at_ + i] != what[i]) return false;
    }
    return true;
  }

  void skip_blanks() {
    while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n')) ++at_;
  }

  bool name(std::string_view& out) {
    if (!more() || !name_start(peek())) return false;
    const std::size_t start = at_;
    while (more() && name_char(peek())) ++at_;
    out = text_.substr(start, at_ - start);
    return true;
  }

  // One UTF-8 character, validated.
  bool character(char32_t& out) {
    const auto lead = static_cast<unsigned char>(text_[at_]);
    const int extra = lead < 0x80                   ? 0
                      : lead >= 0xc2 && lead < 0xe0 ? 1
                      : lead >= 0xe0 && lead < 0xf0 ? 2
                      : lead >= 0xf0 && lead < 0xf5 ? 3
                                                    : -1;
    if (extra < 0 || at_ + extra >= text_.size()) return false;
    char32_t c = extra == 0 ? lead : lead & (0x3f >> extra);
    for (int i = 1; i <= extra; ++i) {
      const auto next = static_cast<unsigned char>(text_[at_ + i]);
      if ((next & 0xc0) != 0x80) return false;
      c = c << 6 | (next & 0x3f);
    }
    static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (c < kLeast[extra]) return false;
    at_ += extra + 1;
    out = c;
    return allowed(c);
  }

  bool reference(char32_t& out) {
    const std::size_t end = text_.find(';', at_);
    if (end == std::string_view::npos || end - at_ > 10) return false;
    const std::string_view body = text_.substr(at_ + 1, end - at_ - 1);
    at_ = end + 1;
    static constexpr std::pair<std::string_view, char32_t> kNamed[] = {
        {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [named, c] : kNamed) {
      if (body == named) return out = c, true;
    }
    if (body.size() < 2 || body[0] != '#') return false;
    const bool hex = body[1] == 'x';
    const std::string_view digits = body.substr(hex ? 2 : 1);
    if (digits.empty()) return false;
    char32_t c = 0;
    for (const char digit : digits) {
      const int value = digit >= '0' && digit <= '9'          ? digit - '0'
                        : hex && digit >= 'a' && digit <= 'f' ? digit - 'a' + 10
                        : hex && digit >= 'A' && digit <= 'F' ? digit - 'A' + 10
                                                              : -1;
      if (value < 0) return false;
      c = c * (hex ? 16 : 10) + value;
    }
    out = c;
    return allowed(c);
  }

  // Text up to the next "<", or an attribute's value up to its closing `quote`, with references
  // read, appended as UTF-8 to `out` when given; in an attribute value, tabs and line breaks
  // become spaces, as XML has them.
  bool characters(char quote, std::string* out) {
    const char end = quote ? quote : '<';
    while (more() && peek() != end) {
      // Most of a deck is printable ASCII that stands for itself, taken a run at a time.
      // So do characters outside ASCII, once checked, and in text tabs and line breaks.
      const std::size_t run = at_;
      const unsigned char kind = !quote ? kInText : quote == '"' ? kInDoubleQuotes : kInSingleQuotes;
      while (more()) {
        const auto next = static_cast<unsigned char>(peek());
        if (kStandsForItself[next] & kind) {
          ++at_;
        } else if (next >= 0x80) {
          char32_t c = 0;
          if (!character(c)) return false;
        } else {
          break;
        }
      }
      if (at_ > run) {
        if (out) out->append(text_.data() + run, at_ - run);
        continue;
      }
      char32_t c = 0;
      const std::size_t start = at_;
      if (peek() == '&') {
        if (!reference(c)) return false;
      } else if (quote && peek() == '<') {
        return false;
      } else if (!quote && looking_at("]]>")) {
        return false;
      } else {
        if (!character(c)) return false;
        if (quote && (c == '\t' || c == '\n')) c = ' ';
      }
      if (!out) continue;
      if (c >= 0x80 && text_[start] != '&') {
        out->append(text_.substr(start, at_ - start));
      } else {
        text::append_utf8(*out, c);
      }
    }
    return true;
  }

  bool comment() {
    const std::size_t end = text_.find("--", at_ + 4);
    if (end == std::string_view::npos || !text_.substr(end).starts_with("-->")) return false;
    for (at_ += 4; at_ < end;) {
      char32_t c = 0;
      if (!character(c)) return false;
    }
    at_ = end + 3;
    return true;
  }

  bool start_tag(Tag& out) {
    ++at_;
    if (!name(out.name)) return false;
    out.lowered = text::ascii_lowered(out.name);
    for (;;) {
      const std::size_t before = at_;
      skip_blanks();
      if (!more()) return false;
      if (looking_at("/>")) {
        at_ += 2;
        out.empty = true;
        return true;
      }
      if (peek() == '>') {
        ++at_;
        return true;
      }
      std::string_view attribute_name;
      if (at_ == before || out.count == out.attributes.size() || !name(attribute_name) ||
          out.attribute(attribute_name)) {
        return false;
      }
      Attribute& attribute = out.attributes[out.count];
      attribute.name_data = attribute_name.data();
      attribute.name_size = attribute_name.size();
      skip_blanks();
      if (!more() || peek() != '=') return false;
      ++at_;
      skip_blanks();
      if (!more() || (peek() != '"' && peek() != '\'')) return false;
      attribute.quote = text_[at_++];
      const std::size_t start = at_;
      if (!characters(attribute.quote, nullptr) || !more()) return false;
      attribute.raw_data = text_.data() + start;
      attribute.raw_size = at_++ - start;
      ++out.count;
    }
  }

  bool end_tag(std::string_view open) {
    at_ += 2;
    std::string_view closing;
    if (!name(closing) || closing != open) return false;
    skip_blanks();
    if (!more() || peek() != '>') return false;
    ++at_;
    return true;
  }

  // The content of `tag` up to and including its end tag, each child element given to
  // `element(child, depth)`, each text to `text(utf8)` when given.
  template <class Element>
  bool content(const Tag& tag, int depth, bool with_text, Element&& element) {
    if (tag.empty) return true;
    for (;;) {
      if (!more()) return false;
      const char next = peek() == '<' && at_ + 1 < text_.size() ? text_[at_ + 1] : 0;
      if (next == '/') return end_tag(tag.name);
      if (next == '!' && looking_at("<!--")) {
        if (!comment()) return false;
      } else if (next == '!' || next == '?') {
        return false;
      } else if (peek() == '<') {
        Tag child;
        if (depth >= kMostDepth || !start_tag(child) || !element(child, depth + 1)) return false;
      } else if (!with_text) {
        if (!characters(0, nullptr)) return false;
      } else {
        scratch_.clear();
        if (!characters(0, &scratch_) || !write_text(scratch_)) return false;
      }
    }
  }

  // Reads an element through, only to know it is well-formed.
  bool skip(const Tag& tag, int depth) {
    return content(tag, depth, false, [this](const Tag& child, int level) { return skip(child, level); });
  }

  // Reads an element of the card that the card does not show, giving up where it holds what the
  // runtime looks for at any depth of the card as it draws it (links, softkeys, entering events)
  // and noting a timer, which the runtime finds at any depth too; `task`, when given, is set to
  // the tag of its first task.
  bool skip_unseen(const Tag& tag, int depth, std::string* task = nullptr) {
    return content(tag, depth, false, [&, depth](const Tag& child, int level) {
      if (child.tag() == "a" || child.tag() == "anchor" || child.tag() == "do" || entering_event(child)) return false;
      if (child.tag() == "timer") timer_ = true;
      if (task && task->empty() && level == depth + 1 && task_tag(child.tag())) *task = child.tag();
      return skip_unseen(child, level);
    });
  }

  // An event the runtime runs as it enters the card, before the card shows.
  static bool entering_event(const Tag& tag) {
    if (tag.tag() != "onevent") return false;
    const std::string type = value_of(tag, "type");
    return type == "onenterforward" || type == "onenterbackward";
  }

  // The value of an attribute as UTF-8, empty when it is not there.
  static std::string value_of(const Tag& tag, std::string_view key) {
    std::string out;
    if (const Attribute* attribute = tag.attribute(key)) {
      Reader value(attribute->raw());
      value.characters(attribute->quote, &out);
    }
    return out;
  }

  // The text with each variable reference replaced by the value of an unset variable, as
  // substitute in wml_runtime.js reads references: "$$" is one "$", "$(name)", "$(name:conv)"
  // and "$name" are nothing; any other "$" stays. Each name is noted in vars_. False where
  // the script would read blanks this reader does not know.
  bool substitute(std::string_view utf8, std::string& out) {
    const auto name_at = [&](std::size_t& at) {
      if (at >= utf8.size() || !name_start(utf8[at])) return std::string_view();
      const std::size_t start = at;
      while (at < utf8.size() && (name_start(utf8[at]) || (utf8[at] >= '0' && utf8[at] <= '9'))) ++at;
      return utf8.substr(start, at - start);
    };
    const auto blanks = [&](std::size_t& at) {
      while (at < utf8.size() && ((utf8[at] >= '\t' && utf8[at] <= '\r') || utf8[at] == ' ')) ++at;
      return at >= utf8.size() || static_cast<unsigned char>(utf8[at]) < 0x80;
    };
    for (std::size_t at = 0; at < utf8.size();) {
      const std::size_t dollar = utf8.find('$', at);
      out.append(utf8.substr(at, dollar == std::string_view::npos ? std::string_view::npos : dollar - at));
      if (dollar == std::string_view::npos) break;
      at = dollar + 1;
      if (at < utf8.size() && utf8[at] == '$') {
        out += '$';
        ++at;
        continue;
      }
      std::size_t end = at;
      std::string_view name;
      if (end < utf8.size() && utf8[end] == '(') {
        ++end;
        if (!blanks(end)) return false;
        name = name_at(end);
        if (!blanks(end)) return false;
        if (!name.empty() && end < utf8.size() && utf8[end] == ':') {
          ++end;
          if (!blanks(end)) return false;
          const std::size_t letters = end;
          while (end < utf8.size() && ascii_letter(utf8[end])) ++end;
          if (end == letters) name = {};
          if (!blanks(end)) return false;
        }
        if (end >= utf8.size() || utf8[end] != ')') name = {};
        ++end;
      } else {
        name = name_at(end);
      }
      if (name.empty()) {
        out += '$';
        continue;
      }
      note_variable(name);
      at = end;
    }
    return true;
  }

  void note_variable(std::string_view name) { note_name(vars_, name); }

  // Adds the name to a list of names separated by spaces, once; true when it was there.
  static bool note_name(std::string& names, std::string_view name) {
    if (listed(names, name)) return true;
    if (!names.empty()) names += ' ';
    names += name;
    return false;
  }

  static bool listed(std::string_view names, std::string_view name) {
    for (std::size_t at = 0; at < names.size();) {
      const std::size_t end = std::min(names.find(' ', at), names.size());
      if (names.substr(at, end - at) == name) return true;
      at = end + 1;
    }
    return false;
  }

  // An attribute's value with its references replaced, as HTML.
  bool append_substituted(std::string& out, const Tag& tag, std::string_view key) {
    std::string value;
    if (!substitute(value_of(tag, key), value)) return false;
    append_escaped(out, value);
    return true;
  }

  // ---- the first card, as renderElement in wml_runtime_cards.js draws it, for the markup both
  // draw alike

  // A text of the card as the runtime appends it, its references replaced.
  bool write_text(std::string_view utf8) {
    std::string replaced;
    if (utf8.find('$') != std::string_view::npos) {
      if (!substitute(utf8, replaced)) return false;
      utf8 = replaced;
    }
    if (utf8.empty()) return true;
    // The HTML parser drops a line break right after a pre element's start tag.
    if (pre_start_ && utf8[0] == '\n') return false;
    pre_start_ = false;
    if (in_anchor_ && !anchor_shows_) anchor_shows_ = !blank(utf8);
    append_escaped(html_, utf8);
    return true;
  }

  static bool blank(std::string_view utf8) {
    for (std::size_t at = 0; at < utf8.size();) {
      if (!script_blank(next_character(utf8, at))) return false;
    }
    return true;
  }

  bool card_content(const Tag& tag, int depth) {
    return content(tag, depth, true, [this](const Tag& child, int level) { return card_element(child, level); });
  }

  bool wrapped(const Tag& tag, int depth, std::string_view start, std::string_view end) {
    html_ += start;
    if (!card_content(tag, depth)) return false;
    html_ += end;
    return true;
  }

  bool card_element(const Tag& tag, int depth) {
    const std::string_view name = tag.tag();
    if (name.size() > 1 && hidden_tag(name)) return unseen_element(tag, depth);
    if (++elements_ > kMostElements) return false;
    pre_start_ = false;
    if (name == "b" || name == "i" || name == "u" || name == "em" || name == "strong" || name == "small") {
      html_ += '<';
      html_ += name;
      html_ += '>';
      if (!card_content(tag, depth)) return false;
      html_ += "</";
      html_ += name;
      html_ += '>';
      return true;
    }
    if (name == "big") return wrapped(tag, depth, "<span class=\"wml-big\">", "</span>");
    if (name == "br") {
      html_ += "<br>";
      return skip_unseen(tag, depth);
    }
    if (name == "p") return paragraph(tag, depth);
    if (name == "pre") return preformatted(tag, depth);
    if (name == "a") return link(tag, depth);
    if (name == "anchor") return anchor(tag, depth);
    if (name == "img") return image(tag) && skip_unseen(tag, depth);
    if (name == "input") return input(tag) && skip_unseen(tag, depth);
    // Choices and tables are left to the runtime, and so is a fieldset, which the HTML parser
    // would take out of a paragraph.
    if (name == "select" || name == "table" || name == "fieldset") return false;
    // Markup the runtime does not know shows its content.
    return card_content(tag, depth);
  }

  // Tasks, softkeys and the like: a softkey is noted for the softkey bar, an entering event leaves
  // the card to the runtime, a timer is noted for the runtime to start, and a task of the anchor
  // being read is noted as its task.
  bool unseen_element(const Tag& tag, int depth) {
    const std::string_view name = tag.tag();
    if (entering_event(tag)) return false;
    if (name == "timer") timer_ = true;
    if (name == "do") return softkey(tag, depth, card_keys_);
    if (in_anchor_ && anchor_task_.empty() && depth == anchor_depth_ + 1 && task_tag(name)) {
      anchor_task_ = name;
      if (name == "go" && !substitute(value_of(tag, "href"), anchor_href_)) return false;
    }
    return skip_unseen(tag, depth);
  }

  bool softkey(const Tag& tag, int depth, std::vector<Softkey>& keys) {
    Softkey key;
    key.type = value_of(tag, "type");
    if (key.type.empty()) key.type = "unknown";
    key.name = value_of(tag, "name");
    if (key.name.empty()) key.name = key.type;
    key.optional = text::ascii_lowered(value_of(tag, "optional")) == "true";
    std::string label;
    if (!substitute(value_of(tag, "label"), label)) return false;
    // The label without the blanks at either end (it is UTF-8 the reader has checked).
    std::size_t first = label.size();
    std::size_t last = 0;
    for (std::size_t at = 0; at < label.size();) {
      const std::size_t start = at;
      if (!script_blank(next_character(label, at))) {
        first = std::min(first, start);
        last = at;
      }
    }
    if (first < label.size()) {
      append_escaped(key.label, std::string_view(label).substr(first, last - first));
    } else if (!default_label(key)) {
      return false;
    }
    std::string task;
    if (!skip_unseen(tag, depth, &task)) return false;
    key.shown = !task.empty() && task != "noop";
    keys.push_back(std::move(key));
    return true;
  }

  // The label of a softkey without one: its type's word, a vendor's type without "vnd.", or its
  // name. A type outside ASCII, or one an object's own members answer, is left to the runtime.
  static bool default_label(Softkey& key) {
    for (const char c : key.type) {
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    const std::string lowered = text::ascii_lowered(key.type);
    if (lowered == "constructor" || lowered == "__proto__") return false;
    for (const auto& [type, word] : kSoftkeyWords) {
      if (lowered == type) return key.label = word, true;
    }
    append_escaped(key.label, lowered.starts_with("vnd.") ? std::string_view(key.type).substr(4) : key.name);
    return true;
  }

  // An HTML parser closes a paragraph where another starts, so a paragraph in a paragraph is left
  // to the runtime.
  bool paragraph(const Tag& tag, int depth) {
    if (in_paragraph_) return false;
    html_ += "<p class=\"wml-p";
    const std::string align = text::ascii_lowered(value_of(tag, "align"));
    if (align == "left" || align == "center" || align == "right") {
      html_ += " wml-align-";
      html_ += align;
    }
    // A paragraph without a mode keeps the mode of the one before it in the card.
    if (tag.attribute("mode")) wraps_ = text::ascii_lowered(value_of(tag, "mode")) != "nowrap";
    if (!wraps_) html_ += " wml-nowrap";
    html_ += "\">";
    in_paragraph_ = true;
    const bool written = wrapped(tag, depth, {}, "</p>");
    in_paragraph_ = false;
    return written;
  }

  // The HTML parser closes a paragraph where preformatted text starts.
  bool preformatted(const Tag& tag, int depth) {
    if (in_paragraph_) return false;
    pre_start_ = true;
    const bool written = wrapped(tag, depth, "<pre>", "</pre>");
    pre_start_ = false;
    return written;
  }

  // The link's title and access key as the runtime sets them, after its class.
  bool title_attribute(const Tag& tag, std::string& start) {
    if (value_of(tag, "title").empty()) return true;
    start += " title=\"";
    if (!append_substituted(start, tag, "title")) return false;
    start += '"';
    return true;
  }

  static bool access_key(const Tag& tag, std::string& start) {
    const std::string key = value_of(tag, "accesskey");
    if (key.empty()) return true;
    if (static_cast<unsigned char>(key[0]) >= 0x80) return false;
    start += " accesskey=\"";
    append_escaped(start, key.substr(0, 1));
    start += '"';
    return true;
  }

  // The runtime resolves the address against the page's, and the card's one listener follows it.
  bool link(const Tag& tag, int depth) {
    if (in_link_) return false;
    std::string href;
    if (!substitute(value_of(tag, "href"), href) || href.empty() || !followable(href)) return false;
    html_ += "<a class=\"wml-link\"";
    if (!title_attribute(tag, html_)) return false;
    html_ += " href=\"";
    append_escaped(html_, href);
    html_ += '"';
    if (!access_key(tag, html_)) return false;
    html_ += '>';
    in_link_ = true;
    const bool written = wrapped(tag, depth, {}, "</a>");
    in_link_ = false;
    return written;
  }

  // As makeAnchor draws it: its content, or without any its title or a word, and the address of
  // its go task as written (the runtime resolves it), or "#" for another task.
  bool anchor(const Tag& tag, int depth) {
    if (in_link_) return false;
    const std::size_t start = html_.size();
    in_link_ = in_anchor_ = true;
    anchor_depth_ = depth;
    anchor_shows_ = false;
    anchor_task_.clear();
    anchor_href_.clear();
    const bool read = card_content(tag, depth);
    in_link_ = in_anchor_ = false;
    if (!read) return false;
    std::string element = "<a class=\"wml-link wml-anchor\"";
    if (!title_attribute(tag, element)) return false;
    if (!anchor_task_.empty()) {
      // The runtime writes "#" for a task that is not a go, so a go to "#" alone would read alike.
      if (anchor_task_ == "go" && anchor_href_ == "#") return false;
      element += " href=\"";
      if (anchor_task_ == "go") append_escaped(element, anchor_href_);
      else element += '#';
      element += '"';
      if (!access_key(tag, element)) return false;
    }
    element += '>';
    if (anchor_shows_) {
      element.append(html_, start);
    } else {
      std::string title;
      if (!substitute(value_of(tag, "title"), title)) return false;
      if (!title.empty()) append_escaped(element, title);
      else element += anchor_task_ == "prev" ? kPrevWord : kLinkWord;
    }
    element += "</a>";
    html_.replace(start, std::string::npos, element);
    return true;
  }

  // As makeImage draws it: the image, or its alternative text where it has no address to load.
  bool image(const Tag& tag) {
    std::string alt;
    std::string source;
    if (!substitute(value_of(tag, "alt"), alt) || !substitute(value_of(tag, "src"), source)) return false;
    // A local address loads on a page read from disk alone.
    if (const std::string scheme = scheme_of(source); scheme == "file" || scheme == "lanyou-deck") return false;
    if (source.empty() || !followable(source)) {
      html_ += "<span class=\"wml-img-alt\">";
      append_escaped(html_, alt);
      html_ += "</span>";
      if (in_anchor_ && !anchor_shows_) anchor_shows_ = !blank(alt);
      return true;
    }
    html_ += "<img class=\"wml-img\" alt=\"";
    append_escaped(html_, alt);
    html_ += '"';
    for (const std::string_view size : {"width", "height"}) {
      const std::string value = value_of(tag, size);
      std::size_t digits = 0;
      while (digits < value.size() && value[digits] >= '0' && value[digits] <= '9') ++digits;
      if (digits == 0 || !(digits == value.size() || (digits + 1 == value.size() && value[digits] == '%'))) continue;
      html_ += ' ';
      html_ += size;
      html_ += "=\"" + value + '"';
    }
    html_ += " src=\"";
    append_escaped(html_, source);
    html_ += "\">";
    if (in_anchor_) anchor_shows_ = true;
    return true;
  }

  // As makeInput draws it, but for what setUpField does, which the runtime does with what is
  // noted of the field in fields_: its name, format, emptyok, value and access key.
  bool input(const Tag& tag) {
    if (in_link_) return false;
    const std::string name = value_of(tag, "name");
    if (variable_name(name)) note_name(input_names_, name);
    html_ += text::ascii_lowered(value_of(tag, "type")) == "password" ? "<input class=\"wml-input\" type=\"password\""
                                                                      : "<input class=\"wml-input\" type=\"text\"";
    for (const auto& [key, least] : {std::pair<std::string_view, long>{"maxlength", 1}, {"size", 1}, {"tabindex", 0}}) {
      long number = 0;
      const int read = whole_number(value_of(tag, key), number);
      if (read < 0) return false;
      if (read > 0 && number >= least) html_ += " " + std::string(key) + "=\"" + std::to_string(number) + '"';
    }
    std::string title;
    std::string value;
    if (!substitute(value_of(tag, "title"), title) || !substitute(value_of(tag, "value"), value)) return false;
    if (!title.empty()) {
      html_ += " title=\"";
      append_escaped(html_, title);
      html_ += "\" placeholder=\"";
      append_escaped(html_, title);
      html_ += '"';
    }
    html_ += '>';
    fields_ += fields_.empty() ? "[" : ",";
    const std::string parts[] = {name, value_of(tag, "format"), value_of(tag, "emptyok"), value,
                                 value_of(tag, "accesskey")};
    for (std::size_t i = 0; i < std::size(parts); ++i) {
      fields_ += i == 0 ? "[" : ",";
      append_json(fields_, parts[i]);
    }
    fields_ += ']';
    return true;
  }

  static bool variable_name(std::string_view name) {
    if (name.empty() || !name_start(name[0])) return false;
    for (const char c : name) {
      if (!name_start(c) && !(c >= '0' && c <= '9')) return false;
    }
    return true;
  }

  // The text as a JSON string.
  static void append_json(std::string& out, std::string_view utf8) {
    out += '"';
    for (const char c : utf8) {
      if (c == '"' || c == '\\') {
        out += '\\';
        out += c;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
        out += escape;
      } else {
        out += c;
      }
    }
    out += '"';
  }

  // The number parseInt(text, 10) reads: 1 with the number, 0 where it reads none, -1 where this
  // reader does not know the blanks before it or the number is too large to write back alike.
  static int whole_number(std::string_view utf8, long& number) {
    std::size_t at = 0;
    while (at < utf8.size()) {
      std::size_t next = at;
      if (!script_blank(next_character(utf8, next))) break;
      at = next;
    }
    if (at < utf8.size() && static_cast<unsigned char>(utf8[at]) >= 0x80) return -1;
    const bool negative = at < utf8.size() && utf8[at] == '-';
    if (at < utf8.size() && (utf8[at] == '-' || utf8[at] == '+')) ++at;
    const std::size_t digits = at;
    number = 0;
    for (; at < utf8.size() && utf8[at] >= '0' && utf8[at] <= '9'; ++at) {
      number = number * 10 + (utf8[at] - '0');
      if (number > 1000000000) return -1;
    }
    if (at == digits) return 0;
    if (negative) number = -number;
    return 1;
  }

  // The template's softkeys; an entering event of the template's leaves the deck to the runtime.
  bool deck_template(const Tag& tag, int depth) {
    for (const std::string_view event : {"onenterforward", "onenterbackward"}) {
      if (tag.attribute(event)) return false;
    }
    return content(tag, depth, false, [this](const Tag& child, int level) {
      if (entering_event(child)) return false;
      if (child.tag() == "do") return softkey(child, level, template_keys_);
      return skip(child, level);
    });
  }

  bool first_card(const Tag& card) {
    for (const std::string_view event : {"newcontext", "onenterforward", "onenterbackward"}) {
      if (card.attribute(event)) return false;
    }
    return card_content(card, 1);
  }

  // The softkey bar as renderSoftkeys fills it: the card's softkeys, then the template's of the
  // names the card's do not use.
  void append_softkeys(std::string& out) const {
    std::string buttons;
    const auto add = [&](const Softkey& key) {
      if (!key.shown) return;
      buttons += key.optional ? "<button class=\"wml-softkey wml-softkey-optional\"" : "<button class=\"wml-softkey\"";
      buttons += " type=\"button\" data-wml-type=\"";
      append_escaped(buttons, key.type);
      buttons += "\" data-wml-name=\"";
      append_escaped(buttons, key.name);
      buttons += "\">" + key.label + "</button>";
    };
    for (const Softkey& key : card_keys_) add(key);
    for (const Softkey& key : template_keys_) {
      bool named = false;
      for (const Softkey& own : card_keys_) named = named || own.name == key.name;
      if (!named) add(key);
    }
    out += buttons.empty() ? "<div class=\"wml-softkeys\" hidden=\"\">" : "<div class=\"wml-softkeys\">";
    out += buttons;
    out += "</div>";
  }

  std::string_view text_;
  std::size_t at_ = 0;
  std::string html_;
  std::string scratch_;
  std::string vars_;
  // The names of the card's fields, and what the runtime sets each field up with, as JSON.
  std::string input_names_;
  std::string fields_;
  std::vector<Softkey> card_keys_;
  std::vector<Softkey> template_keys_;
  int elements_ = 0;
  bool wraps_ = true;
  bool in_paragraph_ = false;
  bool in_link_ = false;
  bool pre_start_ = false;
  bool timer_ = false;
  // The anchor being read: its depth, whether it shows anything, its first task and that task's
  // address when it is a go.
  bool in_anchor_ = false;
  int anchor_depth_ = 0;
  bool anchor_shows_ = false;
  std::string anchor_task_;
  std::string anchor_href_;
};

std::string Reader::ready_card() {
  skip_blanks();
  Tag root;
  if (!looking_at("<") || !start_tag(root) || root.tag() != "wml") return {};
  html_.reserve(text_.size() + text_.size() / 2);
  std::size_t cards = 0;
  bool with_template = false;
  Tag card;
  const bool read = content(root, 0, false, [&](const Tag& child, int depth) {
    if (child.tag() == "template" && !with_template) {
      with_template = true;
      return deck_template(child, depth);
    }
    if (child.tag() == "head") {
      return content(child, depth, false,
                     [this](const Tag& part, int level) { return part.tag() != "access" && skip(part, level); });
    }
    if (child.tag() != "card" || cards++ > 0) return skip(child, depth);
    card = child;
    return first_card(child);
  });
  skip_blanks();
  if (!read || more() || cards == 0) return {};
  // The screen as buildScreen makes it and renderCurrent fills it: title, card, message,
  // softkeys and the holder of the runtime's forms.
  std::string title;
  if (!substitute(value_of(card, "title"), title)) return {};
  // A field sets its variable as the runtime draws the card, so what the card shows after it of
  // that variable depends on the field.
  for (std::size_t at = 0; at < input_names_.size();) {
    const std::size_t end = std::min(input_names_.find(' ', at), input_names_.size());
    if (note_name(vars_, std::string_view(input_names_).substr(at, end - at))) return {};
    at = end + 1;
  }
  std::string element;
  element.reserve(html_.size() + 1024);
  element += "<template data-wml-title=\"";
  append_escaped(element, title);
  element += "\" data-wml-cards=\"" + std::to_string(cards) + "\" data-wml-vars=\"" + vars_ + '"';
  if (timer_) element += " data-wml-timer=\"\"";
  if (!fields_.empty()) {
    element += " data-wml-fields=\"";
    append_escaped(element, fields_ + "]");
    element += '"';
  }
  element += "><div class=\"wml-screen\" role=\"main\">";
  element += title.empty() ? "<div class=\"wml-card-title\" hidden=\"\">" : "<div class=\"wml-card-title\">";
  append_escaped(element, title);
  element += "</div><div class=\"wml-card\" data-wml-card=\"";
  append_escaped(element, value_of(card, "id"));
  element += "\">";
  element += html_;
  element += "</div><div class=\"wml-message\" hidden=\"\"></div>";
  append_softkeys(element);
  element += "<div class=\"wml-hidden\"></div></div></template>";
  return element;
}

// Whether the deck's first card holds markup that leaves it to the runtime whatever else it
// holds: a look for it costs the filter a fraction of reading the deck.
bool first_card_left_to_runtime(std::string_view deck) {
  const std::size_t card = deck.find("<card");
  if (card == std::string_view::npos) return true;
  const auto at_markup = [&](std::size_t at, std::string_view markup) {
    if (deck.size() - at < markup.size()) return false;
    for (std::size_t i = 1; i < markup.size(); ++i) {
      if (deck[at + i] != markup[i]) return false;
    }
    return true;
  };
  // One look at each "<" of the card, up to its end tag.
  for (std::size_t at = deck.find('<', card + 1); at != std::string_view::npos; at = deck.find('<', at + 1)) {
    switch (at + 1 < deck.size() ? deck[at + 1] : 0) {
      case '/':
        if (at_markup(at, "</card>")) return false;
        break;
      case 's':
        if (at_markup(at, "<select")) return true;
        break;
      case 't':
        if (at_markup(at, "<table")) return true;
        break;
      case 'f':
        if (at_markup(at, "<fieldset")) return true;
        break;
      case '!':
        if (at_markup(at, "<![CDATA[")) return true;
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace

std::string ready_card_element(std::string_view deck_xml_utf8) {
  if (deck_xml_utf8.size() > kMostReadyDeckBytes || first_card_left_to_runtime(deck_xml_utf8)) return {};
  return Reader(deck_xml_utf8).ready_card();
}

}  // namespace lanyou::runtime
