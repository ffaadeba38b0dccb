// Cutting GBK byte text at a character boundary.
// DbcsSafeLeft walks the bytes pair by pair, as the code page's lead-byte test defines them.
#include "shell/common_fuc.h"

#include "text/codepage.h"

namespace lanyou::shell {

std::string DbcsSafeLeft(std::string_view text, int count) {
  const std::size_t limit = count > 0 ? static_cast<std::size_t>(count) : 0;
  if (text.size() < 2) return std::string(text.substr(0, limit));
  std::size_t position = 0;  // counted from 0, so the byte "at position count" is count - 1
  while (position < limit && position < text.size()) {
    if (!text::is_gbk_lead_byte(static_cast<unsigned char>(text[position]))) {
      ++position;
      continue;
    }
    if (position + 1 == limit) return std::string(text.substr(0, limit - 1));
    position += 2;
  }
  return std::string(text.substr(0, limit));
}

// Character by character, so that one GBK lacks stays itself: it takes two bytes of the count,
// as every character outside ASCII does in GBK. The others go through GBK and back, as the whole
// title used to, so a title that GBK holds gives the caption it always gave.
std::string title_caption(std::string_view utf8_title, int count) {
  const std::size_t limit = count > 0 ? static_cast<std::size_t>(count) : 0;
  const std::string title = text::sanitize_utf8(utf8_title);
  std::string caption;
  std::size_t used = 0;
  for (std::size_t at = 0; at < title.size();) {
    std::size_t malformed = 0;  // none: the title is well-formed by now
    const std::string_view character = std::string_view(title).substr(at, text::utf8_sequence(title, at, malformed));
    at += character.size();
    const std::string gbk = text::utf8_to_gbk(character);
    const bool lacking = gbk == "?" && character != "?";
    const std::size_t width = lacking ? 2 : gbk.size();
    if (used + width > limit) break;
    used += width;
    caption +=
        lacking ? std::string(character) : text::gbk_to_utf8(gbk, text::ReplacementMarks::as_replacement_character, 0);
  }
  return caption;
}

}  // namespace lanyou::shell
