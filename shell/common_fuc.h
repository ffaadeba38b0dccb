// Small text helpers of the shell: cutting GBK text without splitting a character.
// Start with DbcsSafeLeft; title_caption applies it to a page title for a tab's caption.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::shell {

// The first `count` bytes of the GBK text, one byte fewer when the byte at position `count`
// (counting from 1) begins a two-byte character, so a cut never leaves half a character.
std::string DbcsSafeLeft(std::string_view text, int count);

// A page title (UTF-8) as a tab caption, in UTF-8: cut where its GBK form passes `count` bytes,
// never inside a character, as DbcsSafeLeft cuts. A character that GBK lacks (an emoji, "Ö")
// stays as it is and counts two bytes, as GBK counts every character outside ASCII.
std::string title_caption(std::string_view utf8_title, int count);

}  // namespace lanyou::shell
