/*
 * Turns a deck's bytes into one list of messages sorted by line and column. lint_deck decodes the
 * bytes to UTF-8 by their declared encoding and has the XML read, whose errors start the list; a
 * break in the UTF-8 is added to them. Only a well-formed deck gets a source tree, on which the
 * structure, deck and size checks run, adding to the same list through a Report. Places are found
 * in the decoded text, not in the received bytes.
 */
#include "lint/deck_lint.h"

#include "deck/deck_text.h"
#include "lint/report.h"
#include "lint/source_tree.h"
#include "lint/wbxml_size.h"
#include "lint/xml_errors.h"
#include "text/ascii_text.h"
#include "text/codepage.h"

#include <algorithm>
#include <string>

namespace lanyou::lint {
namespace {

// The encoding that the XML declaration at the start of bytes names, or "UTF-8".
std::string declared_encoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  if (!bytes.starts_with("<?xml")) return "UTF-8";
  // Without a closing "?>" the find gives npos and the rest of the bytes is searched.
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  const std::size_t key = declaration.find("encoding");
  if (key == std::string_view::npos) return "UTF-8";
  // The search starts at the key, past the version's quotes, and the closing quote must be of the
  // same kind: version="1.0" encoding='GBK' gives GBK.
  const std::size_t quote = declaration.find_first_of("\"'", key);
  if (quote == std::string_view::npos) return "UTF-8";
  const std::size_t end = declaration.find(declaration[quote], quote + 1);
  if (end == std::string_view::npos) return "UTF-8";
  return std::string(declaration.substr(quote + 1, end - quote - 1));
}

WmlVersion version_of(const SourceTree& tree) {
  const std::string_view id = tree.public_id;
  if (id.find("DTD WML 1.1") != std::string_view::npos) return WmlVersion::v1_1;
  if (id.find("DTD WML 1.2") != std::string_view::npos) return WmlVersion::v1_2;
  return WmlVersion::v1_3;
}

// Gives at most one message, for the larger limit passed: 1400 bytes give none, 1401 to 3000 name
// the 1.4 KB limit, and 3001 or more the 3 KB one.
void check_size(const SourceNode& root, std::string_view charset, Report& report) {
  const std::size_t size = estimated_wbxml_size(root, charset);
  if (size <= kSmallDeckLimit) return;
  const bool over_common = size > kCommonDeckLimit;
  report.add(
      root.offset, Severity::warning, "deck-size",
      "the deck compiles to about " + std::to_string(size) + " bytes of WBXML, more than the " +
          (over_common ? "3 KB (3000 bytes) that many phones accept" : "1.4 KB (1400 bytes) that early phones accept"));
}

// Where a deck read as UTF-8 first breaks UTF-8: an error that stops an XML parser, reported
// here so that the rest of the deck (its bad bytes replaced) can still be checked.
void check_utf8(std::string_view bytes, std::string_view charset, const std::string& text,
                std::vector<Message>& messages) {
  if (!text::equals_ignoring_ascii_case(charset, "UTF-8") || text::is_valid_utf8(bytes)) return;
  const std::string mended = text::sanitize_utf8(bytes);
  // Mending changes the first bad byte, so the first difference between the two texts is the place
  // to report.
  std::size_t offset = 0;
  while (offset < bytes.size() && offset < mended.size() && bytes[offset] == mended[offset]) ++offset;
  // The byte order mark's three bytes are taken off before the lookup in the decoded text: a bad
  // byte at 10 is looked up at 7. The min keeps the unsigned offset from wrapping below zero.
  if (bytes.starts_with("\xEF\xBB\xBF")) offset -= std::min<std::size_t>(offset, 3);
  const auto position = SourcePositions(text).at(offset);
  messages.push_back({position.line, position.column, Severity::error, "not-well-formed",
                      "the deck is not valid UTF-8, and its XML declaration names no other encoding"});
}

}  // namespace

std::vector<Message> lint_deck(std::string_view bytes) {
  const std::string charset = declared_encoding(bytes);
  const std::string text = deck::deck_text_as_utf8(bytes, charset);
  XmlReading reading = read_xml(text);
  std::vector<Message> messages = std::move(reading.errors);
  check_utf8(bytes, charset, text, messages);
  if (reading.well_formed) {
    const SourceTree tree = read_source_tree(text);
    const SourcePositions positions(text);
    Report report(positions, messages);
    // Another root gives this one error and skips the other checks, which start from a wml
    // element.
    if (tree.root.name != "wml") {
      report.error(tree.root.offset, "misplaced-element",
                   "the root element is \"" + tree.root.name + "\"; a WML deck's is \"wml\"");
    } else {
      check_structure(tree.root, grammar_for(version_of(tree)), report);
      check_deck(tree.root, report);
      check_size(tree.root, charset, report);
    }
  }
  // Stable, so messages at the same place keep the order in which they were added: the parser's
  // first, the size warning last.
  std::stable_sort(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
    return a.line != b.line ? a.line < b.line : a.column < b.column;
  });
  return messages;
}

}  // namespace lanyou::lint
