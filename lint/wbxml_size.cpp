#include "lint/wbxml_size.h"

#include "lint/wml_grammar.h"
#include "text/ascii_text.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lanyou::lint {
namespace {

// Attribute start tokens that carry the start of the value as well as the name.
constexpr std::string_view kValuePrefixTokens[] = {
    "align=bottom",        "align=center",
    "align=left",          "align=middle",
    "align=right",         "align=top",
    "emptyok=false",       "emptyok=true",
    "method=get",          "method=post",
    "mode=nowrap",         "mode=wrap",
    "multiple=false",      "multiple=true",
    "newcontext=false",    "newcontext=true",
    "optional=false",      "optional=true",
    "sendreferer=false",   "sendreferer=true",
    "ordered=true",        "ordered=false",
    "type=accept",         "type=delete",
    "type=help",           "type=password",
    "type=onpick",         "type=onenterbackward",
    "type=onenterforward", "type=ontimer",
    "type=options",        "type=prev",
    "type=reset",          "type=text",
    "type=vnd.",           "href=http://",
    "href=https://",       "forua=false",
    "forua=true",          "src=http://",
    "src=https://",        "http-equiv=Content-Type",
    "http-equiv=Expires",  "content=application/vnd.wap.wmlc;charset=",
};

// Attribute value tokens: one byte each wherever they occur in a value.
constexpr std::string_view kValueTokens[] = {
    ".com/",
    ".edu/",
    ".net/",
    ".org/",
    "accept",
    "bottom",
    "clear",
    "delete",
    "help",
    "http://www.",
    "http://",
    "https://www.",
    "https://",
    "middle",
    "nowrap",
    "onpick",
    "onenterbackward",
    "onenterforward",
    "ontimer",
    "options",
    "password",
    "reset",
    "text",
    "top",
    "unknown",
    "wrap",
    "www.",
};

constexpr std::size_t kHeaderBytes = 4;  // version, public id, charset, string table length

enum class Width { utf8, single_byte, double_byte };

Width charset_width(std::string_view charset) {
  const std::string name = text::ascii_lowered(charset);
  if (name.empty() || name == "utf-8" || name == "utf8") return Width::utf8;
  for (std::string_view family : {"gb", "big5", "shift_jis", "sjis", "euc", "cp936", "cp950", "ks_c", "windows-31j"}) {
    if (name.starts_with(family)) return Width::double_byte;
  }
  return Width::single_byte;
}

class Estimate {
 public:
  explicit Estimate(Width width) : width_(width) {}

  std::size_t total(const SourceNode& root) {
    bytes_ = kHeaderBytes;
    element(root, false);
    return bytes_ + string_bytes_total();
  }

 private:
  std::size_t string_bytes(std::string_view text) const {
    if (width_ == Width::utf8) return text.size();
    std::size_t bytes = 0;
    for (unsigned char c : text) {
      if (c < 0x80) ++bytes;
      else if ((c & 0xC0) != 0x80) bytes += width_ == Width::double_byte ? 2 : 1;
    }
    return bytes;
  }

  static std::size_t mb_uint_bytes(std::size_t value) {
    std::size_t bytes = 1;
    while (value >= 0x80) {
      value >>= 7;
      ++bytes;
    }
    return bytes;
  }

  void name_token(std::string_view name, bool known) {
    if (known) {
      bytes_ += 1;
    } else {
      bytes_ += 1;  // LITERAL, then its string table index
      strings_.emplace_back(name, true);
    }
  }

  // The strings: each written once in the string table when it occurs three times or more (or
  // names an unknown tag or attribute) and referred to by its offset there, else written inline
  // with STR_I and a terminator. Kannel's compiler shares less than that for strings seen twice
  // and more for long texts, whose repeated words it shares too.
  std::size_t string_bytes_total() const {
    std::map<std::string, std::size_t> uses;
    for (const auto& [text, in_table] : strings_) uses[text] += in_table ? 2 : 1;
    std::map<std::string, std::size_t> offsets;
    std::size_t table = 0;
    std::size_t bytes = 0;
    for (const auto& [text, in_table] : strings_) {
      if (uses[text] < 3 && !in_table) {
        bytes += 2 + string_bytes(text);
        continue;
      }
      auto [found, added] = offsets.emplace(text, table);
      if (added) table += string_bytes(text) + 1;
      bytes += (in_table ? 0 : 1) + mb_uint_bytes(found->second);
    }
    return bytes + table + mb_uint_bytes(table) - 1;  // the header counted one byte of the table's length
  }

  // Text with variable references: inline strings between extension tokens, with value
  // tokens for attribute values.
  void content_bytes(std::string_view text, bool attribute_value) {
    std::size_t i = 0;
    std::size_t run_start = 0;
    const auto flush = [&](std::size_t end) {
      if (end > run_start) strings_.emplace_back(std::string(text.substr(run_start, end - run_start)), false);
    };
    while (i < text.size()) {
      if (text[i] == '$' && i + 1 < text.size() && text[i + 1] != '$') {
        std::size_t end = i + 1;
        if (text[end] == '(') {
          end = std::min(text.find(')', end), text.size() - 1) + 1;
        } else {
          while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_')) ++end;
        }
        flush(i);
        bytes_ += 2 + (end - i);  // EXT_I, the name, its terminator
        i = run_start = end;
        continue;
      }
      if (attribute_value) {
        std::size_t token = 0;
        for (std::string_view candidate : kValueTokens) {
          if (text.substr(i).starts_with(candidate)) token = std::max(token, candidate.size());
        }
        if (token > 0) {
          flush(i);
          bytes_ += 1;
          i = run_start = i + token;
          continue;
        }
      }
      ++i;
    }
    flush(text.size());
  }

  void attribute(const SourceAttribute& attr, bool known) {
    std::string_view value = attr.value;
    std::size_t prefix = 0;
    if (known) {
      for (std::string_view token : kValuePrefixTokens) {
        const std::size_t equals = token.find('=');
        if (token.substr(0, equals) == attr.name && value.starts_with(token.substr(equals + 1))) {
          prefix = std::max(prefix, token.size() - equals - 1);
        }
      }
    }
    name_token(attr.name, known);
    content_bytes(value.substr(prefix), true);
  }

  static std::string collapsed(std::string_view text) {
    std::string out;
    bool blank = false;
    for (char c : text) {
      if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        blank = true;
        continue;
      }
      if (blank && !out.empty()) out += ' ';
      blank = false;
      out += c;
    }
    if (blank && !out.empty()) out += ' ';
    return out;
  }

  void element(const SourceNode& node, bool in_pre) {
    const ElementRule* rule = grammar_for(WmlVersion::v1_3).element(node.name);
    name_token(node.name, rule != nullptr);
    for (const SourceAttribute& attr : node.attributes) attribute(attr, rule != nullptr && rule->attribute(attr.name));
    if (!node.attributes.empty()) bytes_ += 1;  // END of the attributes
    const bool pre = in_pre || node.name == "pre";
    bool has_content = false;
    for (const SourceNode& child : node.children) {
      if (child.is_text) {
        const std::string text = pre ? child.value : collapsed(child.value);
        if (text.empty() || text == " ") continue;
        content_bytes(text, false);
      } else {
        element(child, pre);
      }
      has_content = true;
    }
    if (has_content) bytes_ += 1;  // END of the content
  }

  Width width_;
  std::size_t bytes_ = 0;
  std::vector<std::pair<std::string, bool>> strings_;  // each string, and whether it must be in the table
};

}  // namespace

std::size_t estimated_wbxml_size(const SourceNode& root, std::string_view charset) {
  return Estimate(charset_width(charset)).total(root);
}

}  // namespace lanyou::lint
