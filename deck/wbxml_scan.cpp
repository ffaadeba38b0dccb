// scan_wbxml: one pass over the tokens with an explicit stack of open elements, so that no
// input makes the walk itself recurse or slow down. Start with Walk::body.
#include "deck/wbxml_scan.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lanyou::deck {
namespace {

// The global tokens, the same on every code page, in content and in attribute lists alike.
constexpr std::uint8_t kSwitchPage = 0x00;
constexpr std::uint8_t kEnd = 0x01;
constexpr std::uint8_t kEntity = 0x02;
constexpr std::uint8_t kStrI = 0x03;
constexpr std::uint8_t kLiteral = 0x04;
constexpr std::uint8_t kExtI0 = 0x40;
constexpr std::uint8_t kExtI2 = 0x42;
constexpr std::uint8_t kPi = 0x43;
constexpr std::uint8_t kLiteralC = 0x44;
constexpr std::uint8_t kExtT0 = 0x80;
constexpr std::uint8_t kExtT2 = 0x82;
constexpr std::uint8_t kStrT = 0x83;
constexpr std::uint8_t kLiteralA = 0x84;
constexpr std::uint8_t kExt0 = 0xC0;
constexpr std::uint8_t kExt2 = 0xC2;
constexpr std::uint8_t kOpaque = 0xC3;
constexpr std::uint8_t kLiteralAc = 0xC4;
// A tag's bits: it has attributes, it has content.
constexpr std::uint8_t kHasAttributes = 0x80;
constexpr std::uint8_t kHasContent = 0x40;
// libwbxml2 asserts on an entity past this.
constexpr std::uint32_t kEntityLimit = 0x80000000u;
constexpr std::uint8_t kWbxml10 = 0x00;

class Walk {
 public:
  Walk(std::string_view body, const WbxmlBounds& bounds) : in_(body), bounds_(bounds) {}

  std::optional<WbxmlError> run() {
    if (in_.empty()) return WbxmlError{"empty body"};
    if (!header() || !body()) return std::move(error_);
    return std::nullopt;
  }

 private:
  bool fail(std::string reason) {
    if (!error_) error_ = WbxmlError{std::move(reason)};
    return false;
  }

  bool at_end() const { return pos_ >= in_.size(); }

  bool byte(std::uint8_t& out) {
    if (at_end()) return fail("the deck ends in the middle of a token");
    out = static_cast<std::uint8_t>(in_[pos_++]);
    return true;
  }

  // A multi-byte integer: seven bits a byte, high bit set on every byte but the last.
  bool integer(std::uint32_t& out) {
    std::uint64_t value = 0;
    for (int i = 0; i < 5; ++i) {
      std::uint8_t c = 0;
      if (!byte(c)) return false;
      value = (value << 7) | (c & 0x7Fu);
      if ((c & 0x80u) == 0) {
        if (value > 0xFFFFFFFFu) return fail("a multi-byte integer past 32 bits");
        out = static_cast<std::uint32_t>(value);
        return true;
      }
    }
    return fail("a multi-byte integer longer than five bytes");
  }

  // An inline string, ended by a zero byte as libwbxml2 reads it.
  bool inline_string() {
    const auto zero = in_.find('\0', pos_);
    if (zero == std::string_view::npos) return fail("the deck ends inside a string");
    pos_ = zero + 1;
    return true;
  }

  // A reference into the string table; the text it brings in counts against the bound, and
  // the search for its end never looks further than what the bound still allows.
  bool table_string() {
    std::uint32_t index = 0;
    if (!integer(index)) return false;
    if (index >= table_.size()) return fail("a string-table index past the table");
    const std::size_t room = bounds_.text_from_table - from_table_;
    const std::string_view window = table_.substr(index, room + 1);
    std::size_t length = window.find('\0');
    if (length == std::string_view::npos) length = window.size();
    if (length > room) {
      return fail("string-table references that bring in more than " + std::to_string(bounds_.text_from_table) +
                  " bytes");
    }
    from_table_ += length;
    return true;
  }

  bool entity() {
    std::uint32_t value = 0;
    if (!integer(value)) return false;
    if (value >= kEntityLimit) return fail("an entity of 0x80000000 or more");
    return true;
  }

  bool opaque() {
    std::uint32_t length = 0;
    if (!integer(length)) return false;
    if (length > in_.size() - pos_) return fail("the deck ends inside opaque data");
    pos_ += length;
    return true;
  }

  bool header() {
    std::uint8_t version = 0;
    std::uint32_t public_id = 0;
    std::uint32_t unused = 0;
    if (!byte(version) || !integer(public_id)) return false;
    // Public identifier 0: the identifier is a string in the table, by its index.
    if (public_id == 0 && !integer(unused)) return false;
    if (version != kWbxml10 && !integer(unused)) return false;  // the charset
    std::uint32_t table_size = 0;
    if (!integer(table_size)) return false;
    if (table_size > bounds_.string_table) {
      return fail("a string table larger than " + std::to_string(bounds_.string_table) + " bytes");
    }
    if (table_size > in_.size() - pos_) return fail("the deck ends inside its string table");
    table_ = in_.substr(pos_, table_size);
    pos_ += table_size;
    return true;
  }

  // An attribute list up to its END, or a processing instruction's target and value (the same
  // tokens). Attribute starts are below 0x80, values above; both share the global tokens.
  bool attributes() {
    std::size_t count = 0;
    for (;;) {
      std::uint8_t c = 0;
      if (!byte(c)) return false;
      bool ok = true;
      if (c == kEnd) return true;
      if (c == kSwitchPage) {
        ok = byte(c);
      } else if (c == kEntity) {
        ok = entity();
      } else if (c == kStrI || (c >= kExtI0 && c <= kExtI2)) {
        ok = inline_string();
      } else if (c == kLiteral) {
        ok = table_string();
        ++count;
      } else if (c == kStrT || (c >= kExtT0 && c <= kExtT2)) {
        ok = table_string();
      } else if (c == kOpaque) {
        ok = opaque();
      } else if (c == kPi || c == kLiteralC || c == kLiteralA || c == kLiteralAc) {
        ok = fail("a token out of place in an attribute list");
      } else if (c < 0x80) {
        ++count;
      }
      if (!ok) return false;
      if (count > bounds_.attributes) {
        return fail("an element with more than " + std::to_string(bounds_.attributes) + " attributes");
      }
    }
  }

  // One more child of the innermost open element.
  bool child() {
    if (++open_.back() > bounds_.children) {
      return fail("an element with more than " + std::to_string(bounds_.children) + " children");
    }
    return true;
  }

  // A tag token (an element's or a literal one): its name, its attributes, and, when it has
  // content, one more open element.
  bool start_element(std::uint8_t tag) {
    const bool literal = (tag & 0x3Fu) == kLiteral;
    if (literal && !table_string()) return false;
    if ((tag & kHasAttributes) != 0 && !attributes()) return false;
    if ((tag & kHasContent) != 0) {
      if (open_.size() >= bounds_.depth) {
        return fail("elements nested deeper than " + std::to_string(bounds_.depth));
      }
      open_.push_back(0);
    }
    return true;
  }

  static bool is_tag(std::uint8_t c) { return (c & 0x3Fu) >= kLiteral; }

  bool processing_instructions() {
    while (!at_end() && static_cast<std::uint8_t>(in_[pos_]) == kPi) {
      ++pos_;
      if (!attributes()) return false;
    }
    return true;
  }

  bool body() {
    if (!processing_instructions()) return false;
    std::uint8_t c = 0;
    if (!byte(c)) return false;
    if (c == kSwitchPage) {
      std::uint8_t page = 0;
      if (!byte(page) || !byte(c)) return false;
    }
    if (!is_tag(c)) return fail("the body holds no element");
    if (!start_element(c)) return false;
    while (!open_.empty()) {
      if (!byte(c)) return false;
      bool ok = true;
      if (c == kEnd) {
        open_.pop_back();
        continue;
      }
      if (c == kSwitchPage) {
        if (!byte(c)) return false;
        continue;
      }
      if (!child()) return false;
      if (c == kEntity) {
        ok = entity();
      } else if (c == kStrI || (c >= kExtI0 && c <= kExtI2)) {
        ok = inline_string();
      } else if (c == kPi) {
        ok = attributes();
      } else if (c == kStrT || (c >= kExtT0 && c <= kExtT2)) {
        ok = table_string();
      } else if (c >= kExt0 && c <= kExt2) {
        ok = true;
      } else if (c == kOpaque) {
        ok = opaque();
      } else {
        ok = start_element(c);
      }
      if (!ok) return false;
    }
    return processing_instructions();
  }

  std::string_view in_;
  const WbxmlBounds& bounds_;
  std::size_t pos_ = 0;
  std::string_view table_;
  std::size_t from_table_ = 0;
  // The number of children so far of each open element, outermost first.
  std::vector<std::size_t> open_;
  std::optional<WbxmlError> error_;
};

}  // namespace

std::optional<WbxmlError> scan_wbxml(std::string_view body, const WbxmlBounds& bounds) {
  return Walk(body, bounds).run();
}

}  // namespace lanyou::deck
