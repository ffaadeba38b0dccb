// Plain string operations shared by the converter passes, all byte-wise over GBK text.
// Start with replace_ignoring_case, the only one that needs to know about GBK characters.
#include "conversion/text_ops.h"

#include "text/ascii_text.h"
#include "text/codepage.h"

namespace lanyou::conversion {
namespace {

// True when `word` stands at text[pos], compared character by character: single-byte characters
// without letter case, both bytes of a two-byte character exactly.
bool word_at(std::string_view text, std::size_t pos, std::string_view word) {
  if (text.size() - pos < word.size()) return false;
  std::size_t i = 0;
  while (i < word.size()) {
    const std::size_t length = text::gbk_char_length(word, i);
    if (length == 1) {
      if (text::ascii_upper(text[pos + i]) != text::ascii_upper(word[i])) return false;
    } else if (text.substr(pos + i, 2) != word.substr(i, 2)) {
      return false;
    }
    i += length;
  }
  return true;
}

}  // namespace

std::string ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& byte : out) byte = text::ascii_upper(byte);
  return out;
}

std::string_view trim(std::string_view text) {
  auto blank = [](char byte) { return static_cast<unsigned char>(byte) <= 32; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::string replace_ignoring_case(std::string_view text, std::string_view word, std::string_view replacement) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size() && text[pos] != '\0') {
    if (!word.empty() && word_at(text, pos, word)) {
      out.append(replacement);
      pos += word.size();
    } else {
      const std::size_t length = text::gbk_char_length(text, pos);
      out.append(text.substr(pos, length));
      pos += length;
    }
  }
  out.append(text.substr(pos));
  return out;
}

}  // namespace lanyou::conversion
