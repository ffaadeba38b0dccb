// A plain scan of well-formed XML: the lint reaches it only after libxml2 has read the same
// text without an error, so it need not diagnose anything, only never read out of bounds.
#include "lint/source_tree.h"

#include "text/codepage.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace lanyou::lint {
namespace {

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The character a reference body ("amp", "#36", "#x24") stands for; nothing for others.
std::optional<std::uint32_t> reference_code(std::string_view body) {
  constexpr std::pair<std::string_view, std::uint32_t> kNamed[] = {
      {"lt", '<'}, {"gt", '>'}, {"amp", '&'}, {"quot", '"'}, {"apos", '\''}, {"nbsp", 0xA0}, {"shy", 0xAD}};
  for (const auto& [name, code] : kNamed) {
    if (body == name) return code;
  }
  // The shortest numeric body is "#" and one digit. An unknown name such as "copy" ends here too,
  // and its reference then stays as written.
  if (body.size() < 2 || body[0] != '#') return std::nullopt;
  const bool hex = body[1] == 'x';
  std::uint32_t code = 0;
  const std::string_view digits = body.substr(hex ? 2 : 1);
  // Eight digits cannot overflow 32 bits, even in hexadecimal, so the range check after the loop
  // sees the true number.
  if (digits.empty() || digits.size() > 8) return std::nullopt;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // For "#x24" the code goes 0, 2, then 2 * 16 + 4 = 36, the dollar sign.
    code = code * (hex ? 16 : 10) + static_cast<std::uint32_t>(digit);
  }
  if (code > 0x10FFFF) return std::nullopt;
  return code;
}

// Reads the text once from front to back. pos_ is the only cursor: each reading method starts at
// it and leaves it after what it consumed, so their order of calls is the order of the syntax.
class Scanner {
 public:
  explicit Scanner(std::string_view text) : text_(text) {}

  SourceTree scan() {
    SourceTree tree;
    // The elements whose end tag is still to come, innermost last. These pointers into children
    // vectors stay valid because a vector grows only while its owner is on top of the stack, when
    // its earlier children are closed and no longer pointed to from here.
    std::vector<SourceNode*> open;
    bool have_root = false;
    while (pos_ < text_.size()) {
      const std::size_t lt = text_.find('<', pos_);
      const std::size_t text_end = lt == std::string_view::npos ? text_.size() : lt;
      // Text before, between or after top-level markup has no open element to belong to and is
      // dropped.
      if (text_end > pos_ && !open.empty()) add_text(*open.back(), pos_, text_.substr(pos_, text_end - pos_), false);
      if (lt == std::string_view::npos) break;
      pos_ = lt;
      const std::string_view rest = text_.substr(pos_);
      if (rest.starts_with("<!--")) {
        skip_past("-->");
      } else if (rest.starts_with("<![CDATA[")) {
        const std::size_t start = pos_ + 9;
        // min turns "not found" into the end of the text, so an unclosed section simply runs to
        // the end.
        const std::size_t end = std::min(text_.find("]]>", start), text_.size());
        if (!open.empty()) add_text(*open.back(), start, text_.substr(start, end - start), true);
        pos_ = std::min(end + 3, text_.size());
      } else if (rest.starts_with("<!DOCTYPE")) {
        read_doctype(tree);
      } else if (rest.starts_with("<?")) {
        skip_past("?>");
      } else if (rest.starts_with("</")) {
        skip_past(">");
        // The innermost element is closed without comparing names, which well-formed text makes
        // unnecessary.
        if (!open.empty()) open.pop_back();
      } else {
        SourceNode element = read_start_tag();
        const bool empty = last_tag_was_empty_;
        SourceNode* placed = nullptr;
        if (open.empty()) {
          if (have_root) continue;  // nothing follows the root in a well-formed text
          tree.root = std::move(element);
          have_root = true;
          placed = &tree.root;
        } else {
          open.back()->children.push_back(std::move(element));
          placed = &open.back()->children.back();
        }
        // An element written with "/>" has no end tag to pop it; if it were pushed, the siblings
        // after it would become its children.
        if (!empty) open.push_back(placed);
      }
    }
    return tree;
  }

 private:
  void skip_past(std::string_view end) {
    const std::size_t found = text_.find(end, pos_);
    pos_ = found == std::string_view::npos ? text_.size() : found + end.size();
  }

  void skip_blanks() {
    while (pos_ < text_.size() && is_blank(text_[pos_])) ++pos_;
  }

  std::string_view read_name() {
    const std::size_t start = pos_;
    // "[" ends a name so that a DOCTYPE name directly followed by an internal subset is read
    // properly. The result may be empty, with pos_ unmoved, and callers that loop must then
    // advance by themselves.
    while (pos_ < text_.size() && !is_blank(text_[pos_]) && text_[pos_] != '>' && text_[pos_] != '/' &&
           text_[pos_] != '=' && text_[pos_] != '[') {
      ++pos_;
    }
    return text_.substr(start, pos_ - start);
  }

  // A quoted literal at pos_; its content, and pos_ after the closing quote.
  std::string_view read_quoted() {
    // Without a quote here nothing is consumed and the result is empty.
    if (pos_ >= text_.size() || (text_[pos_] != '"' && text_[pos_] != '\'')) return {};
    const char quote = text_[pos_++];
    const std::size_t start = pos_;
    const std::size_t end = std::min(text_.find(quote, start), text_.size());
    pos_ = std::min(end + 1, text_.size());
    return text_.substr(start, end - start);
  }

  void read_doctype(SourceTree& tree) {
    tree.has_doctype = true;
    pos_ += 9;
    skip_blanks();
    read_name();
    skip_blanks();
    // With SYSTEM, or no external identifier, public_id stays empty and the loop below passes over
    // the rest.
    if (text_.substr(pos_).starts_with("PUBLIC")) {
      pos_ += 6;
      skip_blanks();
      tree.public_id = std::string(read_quoted());
    }
    // The rest, an internal subset included, up to the ">" that ends the declaration.
    bool in_subset = false;
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      // Literals are skipped whole, so a ">" or "]" inside quotes does not end the declaration or
      // the subset. Within the subset ">" only ends an inner declaration.
      if (c == '"' || c == '\'') {
        read_quoted();
        continue;
      }
      ++pos_;
      if (c == '[') in_subset = true;
      else if (c == ']') in_subset = false;
      else if (c == '>' && !in_subset) break;
    }
  }

  SourceNode read_start_tag() {
    SourceNode element;
    element.offset = pos_;
    ++pos_;
    element.name = std::string(read_name());
    last_tag_was_empty_ = false;
    while (pos_ < text_.size()) {
      skip_blanks();
      if (pos_ >= text_.size()) break;
      if (text_[pos_] == '>') {
        ++pos_;
        break;
      }
      if (text_[pos_] == '/') {
        // Only notes the slash; the ">" after it is met on the next round and ends the tag. scan
        // reads the flag right after the call, before another tag resets it.
        last_tag_was_empty_ = true;
        ++pos_;
        continue;
      }
      SourceAttribute attribute;
      attribute.name_offset = pos_;
      attribute.name = std::string(read_name());
      if (attribute.name.empty()) {
        ++pos_;  // cannot happen in well-formed text; keeps the scan moving
        continue;
      }
      skip_blanks();
      if (pos_ < text_.size() && text_[pos_] == '=') ++pos_;
      skip_blanks();
      // pos_ is at the opening quote, so the value starts one byte on. This must be taken before
      // read_quoted moves pos_.
      attribute.value_offset = pos_ + 1;
      attribute.raw = read_quoted();
      attribute.value = resolve_references(attribute.raw);
      // Only value is changed; raw keeps the tabs and line breaks as written, so offsets counted
      // in raw still fit the source.
      for (char& c : attribute.value) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
      }
      element.attributes.push_back(std::move(attribute));
    }
    return element;
  }

  static void add_text(SourceNode& parent, std::size_t offset, std::string_view raw, bool cdata) {
    SourceNode text;
    text.is_text = true;
    text.offset = offset;
    text.raw = raw;
    text.cdata = cdata;
    // References have no meaning inside CDATA: "&amp;" stays five characters there but becomes "&"
    // in ordinary text.
    text.value = cdata ? std::string(raw) : resolve_references(raw);
    parent.children.push_back(std::move(text));
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  bool last_tag_was_empty_ = false;
};

}  // namespace

const SourceAttribute* SourceNode::attribute(std::string_view attribute_name) const {
  for (const SourceAttribute& candidate : attributes) {
    if (candidate.name == attribute_name) return &candidate;
  }
  return nullptr;
}

std::string resolve_references(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  std::size_t i = 0;
  while (i < raw.size()) {
    if (raw[i] == '&') {
      const std::size_t semicolon = raw.find(';', i);
      // The longest body reference_code accepts is "#x" and eight digits, which puts the semicolon
      // 11 bytes after the "&"; a more distant one cannot end a reference.
      if (semicolon != std::string_view::npos && semicolon - i <= 12) {
        if (const auto code = reference_code(raw.substr(i + 1, semicolon - i - 1))) {
          text::append_utf8(out, *code);
          // Resumes after the semicolon and does not read the output again, so "&amp;lt;" gives
          // "&lt;" and not "<".
          i = semicolon + 1;
          continue;
        }
      }
    }
    out += raw[i++];
  }
  return out;
}

// The raw views in the tree point into text, so its storage must outlive the tree.
SourceTree read_source_tree(std::string_view text) { return Scanner(text).scan(); }

SourcePositions::SourcePositions(std::string_view text) : text_(text) {
  line_starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n') line_starts_.push_back(i + 1);
  }
}

SourcePositions::Position SourcePositions::at(std::size_t offset) const {
  offset = std::min(offset, text_.size());
  const auto next_line = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
  const std::size_t line_start = *(next_line - 1);
  int column = 1;
  for (std::size_t i = line_start; i < offset; ++i) {
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so only a character's first byte
    // moves the column.
    if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++column;
  }
  return {static_cast<int>(next_line - line_starts_.begin()), column};
}

}  // namespace lanyou::lint
