// flatten_deep_nesting: one pass over the deck that writes every tag again in a form libxml2
// reads one way only, keeping count of the open elements. Start with Flattener::run.
#include "deck/deep_nesting.h"

#include "deck/markup_scan.h"

#include <libxml/tree.h>

#include <vector>

namespace lanyou::deck {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool is_xml_name(std::string_view name) {
  const std::string terminated(name);
  return !name.empty() && xmlValidateName(reinterpret_cast<const xmlChar*>(terminated.c_str()), 0) == 0;
}

class Flattener {
 public:
  explicit Flattener(std::string_view text) : text_(text) {}

  std::string run() {
    out_.reserve(text_.size());
    while (pos_ < text_.size()) {
      const std::size_t next = text_.find('<', pos_);
      out_.append(text_.substr(pos_, next - pos_));
      if (next == std::string_view::npos) break;
      pos_ = next;
      if (!step()) break;
    }
    for (auto open = open_.rbegin(); open != open_.rend(); ++open) write_end_tag(*open);
    return std::move(out_);
  }

 private:
  struct Open {
    std::string_view name;
    bool kept;
  };

  bool at(std::string_view token) const { return text_.compare(pos_, token.size(), token) == 0; }

  void skip_past(std::string_view close) {
    const std::size_t found = text_.find(close, pos_);
    pos_ = found == std::string_view::npos ? text_.size() : found + close.size();
  }

  // One piece of markup at the "<" at pos_; false once the root has closed.
  bool step() {
    if (at("<!--")) {
      skip_past("-->");
    } else if (at("<![CDATA[")) {
      const std::size_t start = pos_ + 9;
      const std::size_t close = text_.find("]]>", start);
      write_text(text_.substr(start, close == std::string_view::npos ? std::string_view::npos : close - start));
      pos_ = close == std::string_view::npos ? text_.size() : close + 3;
    } else if (at("<?")) {
      skip_past("?>");
    } else if (at("</")) {
      return end_tag();
    } else if (!start_tag()) {
      out_ += "&#60;";
      ++pos_;
    }
    return true;
  }

  // Closes the innermost open element; false when that was the root.
  bool end_tag() {
    const std::size_t close = text_.find_first_of("<>", pos_ + 2);
    pos_ = close == std::string_view::npos ? text_.size() : close + (text_[close] == '>' ? 1 : 0);
    if (open_.empty()) return true;
    write_end_tag(open_.back());
    open_.pop_back();
    return !open_.empty();
  }

  void write_end_tag(const Open& open) {
    if (!open.kept) return;
    out_ += "</";
    out_ += open.name;
    out_ += '>';
    --kept_;
  }

  // Writes the start tag at pos_ again, or leaves it out when it opens past kMostDepth; false
  // when no tag with an XML name ends there.
  bool start_tag() {
    std::size_t name_end = pos_ + 1;
    while (name_end < text_.size() && is_name_char(text_[name_end])) ++name_end;
    const std::string_view name = text_.substr(pos_ + 1, name_end - pos_ - 1);
    const std::size_t end = tag_end(text_, pos_);
    if (end == std::string_view::npos || !is_xml_name(name)) return false;
    const bool empty = text_[end - 2] == '/' && end - 2 >= name_end;
    const std::string_view attributes = text_.substr(name_end, end - name_end - (empty ? 2 : 1));
    pos_ = end;
    const bool keep = kept_ < kMostDepth;
    if (keep) {
      out_ += '<';
      out_ += name;
      write_attributes(attributes);
      out_ += empty ? "/>" : ">";
    }
    if (!empty) {
      open_.push_back({name, keep});
      if (keep) ++kept_;
    }
    return true;
  }

  // The attributes written `name="value"`, up to the first one that is not.
  void write_attributes(std::string_view attributes) {
    std::size_t at = 0;
    const auto skip_blanks = [&] {
      while (at < attributes.size() && is_blank(attributes[at])) ++at;
    };
    while (true) {
      skip_blanks();
      const std::size_t name_start = at;
      while (at < attributes.size() && is_name_char(attributes[at])) ++at;
      const std::string_view name = attributes.substr(name_start, at - name_start);
      skip_blanks();
      if (!is_xml_name(name) || at >= attributes.size() || attributes[at] != '=') return;
      ++at;
      skip_blanks();
      if (at >= attributes.size() || (attributes[at] != '"' && attributes[at] != '\'')) return;
      const std::size_t close = attributes.find(attributes[at], at + 1);
      if (close == std::string_view::npos) return;
      const std::string_view value = attributes.substr(at + 1, close - at - 1);
      at = close + 1;
      out_ += ' ';
      out_ += name;
      out_ += "=\"";
      for (const char c : value) {
        if (c == '<') out_ += "&#60;";
        else if (c == '"') out_ += "&#34;";
        else out_ += c;
      }
      out_ += '"';
    }
  }

  void write_text(std::string_view text) {
    for (const char c : text) {
      if (c == '<') out_ += "&#60;";
      else if (c == '&') out_ += "&#38;";
      else out_ += c;
    }
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string out_;
  std::vector<Open> open_;
  std::size_t kept_ = 0;
};

}  // namespace

std::string flatten_deep_nesting(std::string_view text) { return Flattener(text).run(); }

}  // namespace lanyou::deck
