// Plain string operations shared by the converter passes, all byte-wise over GBK text.
// Start with replace_ignoring_case, the only one that needs to know about GBK characters.
#include "conversion/text_ops.h"

#include "text/ascii_text.h"
#include "text/codepage.h"

#include <algorithm>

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
      if (text::AsciiUpper(text[pos + i]) != text::AsciiUpper(word[i])) return false;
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
  for (char& byte : out) byte = text::AsciiUpper(byte);
  return out;
}

std::string fold_line_breaks(std::string text) {
  const std::string_view view = text;
  // The next CR and the next LF, each found at the speed of memchr and looked for again only
  // once passed: a page with LF alone searches for CR once.
  std::size_t next_cr = view.find('\r'), next_lf = view.find('\n');
  std::size_t run = std::min(next_cr, next_lf), run_end = 0;
  const auto end_run = [&] {
    run_end = run;
    while (run_end < view.size() && (view[run_end] == '\r' || view[run_end] == '\n')) ++run_end;
    if (next_cr < run_end) next_cr = view.find('\r', run_end);
    if (next_lf < run_end) next_lf = view.find('\n', run_end);
  };
  // Runs that already are one CR LF stay where they are: the text is copied only from the first
  // run that is not.
  for (; run != std::string_view::npos; run = std::min(next_cr, next_lf)) {
    end_run();
    if (view.substr(run, run_end - run) != "\r\n") break;
  }
  if (run == std::string_view::npos) return text;
  std::string out;
  out.reserve(std::max(text.capacity(), text.size() + text.size() / 8));
  out.append(view.substr(0, run));
  while (run != std::string_view::npos) {
    out += "\r\n";
    const std::size_t stretch = run_end;
    run = std::min(next_cr, next_lf);
    out.append(view.substr(stretch, std::min(run, view.size()) - stretch));
    if (run != std::string_view::npos) end_run();
  }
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
