// Cutting a converted page that the runtime will replace anyway, so that the engine never spends
// seconds and most of a gigabyte laying out a deck of many thousand cards before the runtime
// shows its first one. Start at cut_converted_page.
#pragma once

#include <cstddef>
#include <string>

namespace lanyou::filter {

// The most of a converted page that goes out beside its deck.
inline constexpr std::size_t kMostPageBytesBesideADeck = 256 * 1024;

// When `page` is longer than `most` bytes, cuts it where its markup stands between two tags
// (never inside a tag, a quoted value, a comment or the text of a script, style, title or
// textarea element) at or before `most`, and ends it with a line saying the rest is not shown,
// in the page's charset as ASCII text with character references. Returns whether it cut.
bool cut_converted_page(std::string& page, std::size_t most = kMostPageBytesBesideADeck);

}  // namespace lanyou::filter
