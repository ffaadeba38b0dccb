// Replacing stretches of a text by one replacement, in the text's own memory where that can be
// done. Start with replace_spans.
#include "text/replace_spans.h"

#include <algorithm>
#include <cstring>

namespace lanyou::text {

// The text moves within its own memory when no replacement has made what comes before a part
// longer (edited front to back), or none has made it shorter (back to front, after growing the
// text once); a long page is then never copied to fresh memory for a few matches. Replacements
// that lengthen some stretches and shorten others build the text anew.
std::string replace_spans(std::string text, const std::vector<Span>& spans, std::string_view replacement) {
  if (spans.empty()) return text;
  const auto replacement_size = static_cast<std::ptrdiff_t>(replacement.size());
  std::ptrdiff_t shift = 0;
  bool never_ahead = true, never_behind = true;
  for (const auto& [begin, end] : spans) {
    shift += replacement_size - static_cast<std::ptrdiff_t>(end - begin);
    never_ahead = never_ahead && shift <= 0;
    never_behind = never_behind && shift >= 0;
  }
  const std::size_t old_size = text.size();
  const std::size_t new_size = old_size + shift;
  // The text after span i, up to the next span or the end.
  const auto stretch_end = [&](std::size_t i) { return i + 1 < spans.size() ? spans[i + 1].first : old_size; };

  if (never_ahead) {
    char* data = text.data();
    std::size_t write = spans.front().first;
    for (std::size_t i = 0; i < spans.size(); ++i) {
      std::memcpy(data + write, replacement.data(), replacement.size());
      write += replacement.size();
      const std::size_t length = stretch_end(i) - spans[i].second;
      std::memmove(data + write, data + spans[i].second, length);
      write += length;
    }
    text.resize(new_size);
    return text;
  }
  if (never_behind) {
    text.resize(new_size);
    char* data = text.data();
    std::size_t write = new_size;
    for (std::size_t i = spans.size(); i-- > 0;) {
      const std::size_t length = stretch_end(i) - spans[i].second;
      write -= length;
      std::memmove(data + write, data + spans[i].second, length);
      write -= replacement.size();
      std::memcpy(data + write, replacement.data(), replacement.size());
    }
    return text;
  }
  std::string out;
  out.reserve(std::max(text.capacity(), new_size));
  out.append(text, 0, spans.front().first);
  for (std::size_t i = 0; i < spans.size(); ++i) {
    out.append(replacement);
    out.append(text, spans[i].second, stretch_end(i) - spans[i].second);
  }
  return out;
}

}  // namespace lanyou::text
