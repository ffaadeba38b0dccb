// Decodes the deck for the source view and gathers the messages about it.
#include "inspector/deck_source.h"

#include "lint/deck_lint.h"
#include "lint/xml_errors.h"
#include "text/codepage.h"

#include <glibmm/convert.h>

namespace lanyou::inspector {
namespace {

std::string to_utf8(std::string_view deck, std::string_view charset) {
  if (charset.empty()) return text::sanitize_utf8(deck);
  try {
    return Glib::convert_with_fallback(std::string(deck), "UTF-8", std::string(charset), "\xEF\xBF\xBD");
  } catch (const Glib::Error&) {
    // An unknown charset name: the bytes as far as they are UTF-8.
    return text::sanitize_utf8(deck);
  }
}

DeckMessage message_of(const char* origin, const lint::Message& message) {
  return {origin,     message.line, message.column, message.severity == lint::Severity::error ? "错误" : "警告",
          message.id, message.text};
}

}  // namespace

DeckSource read_deck_source(std::string_view deck, std::string_view charset) {
  DeckSource source;
  source.charset = charset.empty() ? "UTF-8" : std::string(charset);
  const std::string text = to_utf8(deck, charset);
  source.lines = split_lines(text);
  // What libxml2 reports on the deck's text, the faults that recovery repairs.
  for (const auto& error : lint::read_xml(text).errors) source.messages.push_back(message_of("恢复", error));
  // The lint reads the bytes in the charset the deck declares; of a deck that is not well-formed
  // it gives libxml2's errors alone, as the lint tool prints them.
  for (const auto& message : lint::lint_deck(deck)) source.messages.push_back(message_of("检查", message));
  return source;
}

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  while (true) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
  return lines;
}

int card_line(const std::vector<std::string>& lines, std::string_view card_id) {
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (auto at = lines[i].find("<card"); at != std::string::npos; at = lines[i].find("<card", at + 1)) {
      const std::string_view rest = std::string_view(lines[i]).substr(at + 5);
      // "<card" itself, not "<cards" or another name that begins so.
      if (rest.empty() || std::string_view(" \t\r>/").find(rest.front()) == std::string_view::npos) continue;
      if (card_id.empty()) return static_cast<int>(i) + 1;
      const std::string tag(rest.substr(0, rest.find('>')));
      for (const char quote : {'"', '\''}) {
        if (tag.find(std::string("id=") + quote + std::string(card_id) + quote) != std::string::npos) {
          return static_cast<int>(i) + 1;
        }
      }
    }
  }
  return 0;
}

}  // namespace lanyou::inspector
