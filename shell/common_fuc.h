// Small text helpers of the shell: cutting GBK text without splitting a character.
// Start with DbcsSafeLeft; title_caption applies it to a page title for a tab's caption.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::shell {

// The first `count` bytes of the GBK text, one byte fewer when the byte at position `count`
// (counting from 1) begins a two-byte character, so a cut never leaves half a character.
std::string DbcsSafeLeft(std::string_view text, int count);

// A page title (UTF-8) as a tab caption: its GBK form cut to `count` bytes by DbcsSafeLeft,
// back in UTF-8 for display.
std::string title_caption(std::string_view utf8_title, int count);

}  // namespace lanyou::shell
