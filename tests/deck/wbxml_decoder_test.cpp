// Tests of decode_wbxml on WBXML fixtures compiled by Kannel's WML compiler from the decks beside
// them (tests/deck/fixtures/make_fixtures.sh). Start with DecodesACompiledDeck.
#include "deck/wbxml_decoder.h"

#include "deck/deck_recovery.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace lanyou::deck {
namespace {

// Reads compiled decks as raw bytes and checks both outcomes of decode_wbxml, which returns either
// WML text or a WbxmlError with a reason. Decoded text is searched for telling fragments and then
// passed through recover_deck, as its output must be usable there. A fixture that cannot be opened
// reads as an empty string, which the decoder is expected to refuse.
std::string fixture(const char* name) {
  std::ifstream stream(std::filesystem::path(LANYOU_WBXML_FIXTURES) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(WbxmlDecoder, DecodesACompiledDeck) {
  const auto decoded = decode_wbxml(fixture("two_cards.wmlc"));
  ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << std::get<WbxmlError>(decoded).reason;
  const std::string& wml = std::get<std::string>(decoded);
  // Text keeps its blanks, Chinese survives in UTF-8, and variables stay references.
  EXPECT_NE(wml.find("<card id=\"one\" title=\"\xE6\xAC\xA2\xE8\xBF\x8E \xE5\x85\x89\xE4\xB8\xB4\">"),
            std::string::npos)
      << wml;
  EXPECT_NE(wml.find("<p>\xE4\xBD\xA0\xE5\xA5\xBD <b>\xE4\xB8\x96\xE7\x95\x8C</b> &amp; <a href=\"#two\">"),
            std::string::npos)
      << wml;
  EXPECT_NE(wml.find("<do type=\"accept\" label=\"\xE4\xB8\x8B\xE4\xB8\x80\xE9\xA1\xB5\"><go href=\"#two\"/></do>"),
            std::string::npos)
      << wml;
  EXPECT_NE(wml.find("$(name"), std::string::npos) << wml;

  const std::optional<std::string> deck = recover_deck(wml, "UTF-8");
  ASSERT_TRUE(deck.has_value());
  EXPECT_TRUE(deck->starts_with("<wml><card id=\"one\"")) << *deck;
}

TEST(WbxmlDecoder, DecodesAnIso88591DeckAsKannelCompilesIt) {
  // Kannel's wapbox compiles a deck served without a charset with charset 4 (ISO-8859-1) in
  // the WBXML header: the bytes of a deck it compiled, with "caf\xE9" as inline text.
  const std::string body(
      "\x01\x04\x04\x06Hello\x00\x7f\xe7\x55\x03"
      "c1\x00\x36\x83\x00\x01\x60\x03 caf\xe9\x00\x01\x01\x01",
      32);
  const auto decoded = decode_wbxml(body);
  ASSERT_TRUE(std::holds_alternative<std::string>(decoded)) << std::get<WbxmlError>(decoded).reason;
  EXPECT_NE(std::get<std::string>(decoded).find("<card id=\"c1\" title=\"Hello\"><p> caf\xC3\xA9</p></card>"),
            std::string::npos)
      << std::get<std::string>(decoded);
}

TEST(WbxmlDecoder, NamesWhyABodyCannotBeDecoded) {
  const std::pair<const char*, std::string> cases[] = {
      {"cut off", fixture("truncated.wmlc")},
      {"not WBXML", "<wml><card/></wml>"},
      {"empty", ""},
      {"header only", std::string("\x01\x04\x6a\x00", 4)},
      {"string table longer than the body", std::string("\x03\x01\x6a\x7f"
                                                        "abc",
                                                        7)},
  };
  for (const auto& [name, body] : cases) {
    const auto decoded = decode_wbxml(body);
    ASSERT_TRUE(std::holds_alternative<WbxmlError>(decoded)) << name << ": " << std::get<std::string>(decoded);
    EXPECT_FALSE(std::get<WbxmlError>(decoded).reason.empty()) << name;
  }
}

}  // namespace
}  // namespace lanyou::deck
