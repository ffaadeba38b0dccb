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

std::string title_caption(std::string_view utf8_title, int count) {
  return text::gbk_to_utf8(DbcsSafeLeft(text::utf8_to_gbk(utf8_title), count));
}

}  // namespace lanyou::shell
