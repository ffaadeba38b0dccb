// The deck inspector's reading of a deck as received: its text in UTF-8 from the charset it was
// read in, its lines, the line of each card, and the messages of recovery (libxml2 on the raw
// deck) and of the lint, each at its line and column. Start with read_deck_source.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lanyou::inspector {

// One message about the deck, at the line and column (counted from 1) where it starts.
struct DeckMessage {
  // "恢复" (what libxml2 reported while the deck was recovered) or "检查" (the lint).
  std::string origin;
  int line = 0;
  int column = 0;
  // "错误" or "警告".
  std::string severity;
  std::string id;
  std::string text;
};

struct DeckSource {
  // The charset the text was decoded from, as named to the user.
  std::string charset;
  std::vector<std::string> lines;
  std::vector<DeckMessage> messages;
};

// `deck` is the deck's bytes as the converter read them, `charset` the charset it read them in
// (a WBXML deck's decoded text is UTF-8). Bytes the charset cannot decode show as U+FFFD.
DeckSource read_deck_source(std::string_view deck, std::string_view charset);

// The lines of a text, "\n" or "\r\n" ending each; a last line break ends the last line.
std::vector<std::string> split_lines(std::string_view text);

// The line (from 1) of the start tag of the card whose id is `card_id` (the first card for an
// empty id), 0 when none is found.
int card_line(const std::vector<std::string>& lines, std::string_view card_id);

}  // namespace lanyou::inspector
