// Tests of decode_wbxml_apart with the real helper lanyou-wbxml: it gives what decoding in the
// process gives, byte for byte, and a deck the walk refuses starts no process at all.
// Start with DecodesAsTheProcessItselfWould.
#include "filter/wbxml_process.h"

#include "tests/support/bytes.h"
#include "tests/support/wbxml_decks.h"

#include <gtest/gtest.h>

namespace lanyou::filter {
namespace {

std::string fixture(const char* name) {
  return test_support::read_file_bytes(std::filesystem::path(LANYOU_WBXML_FIXTURES) / name);
}

TEST(WbxmlProcess, DecodesAsTheProcessItselfWould) {
  for (const char* name : {"two_cards.wmlc", "truncated.wmlc"}) {
    const std::string body = fixture(name);
    const deck::WbxmlResult inside = deck::decode_wbxml(body);
    const deck::WbxmlResult apart = decode_wbxml_apart(body, default_wbxml_helper());
    ASSERT_EQ(apart.index(), inside.index()) << name;
    if (const auto* wml = std::get_if<std::string>(&inside)) {
      EXPECT_EQ(std::get<std::string>(apart), *wml) << name;
    } else {
      EXPECT_EQ(std::get<deck::WbxmlError>(apart).reason, std::get<deck::WbxmlError>(inside).reason) << name;
    }
  }
}

// With no helper there at all, a refused deck still gets the walk's own reason.
TEST(WbxmlProcess, RefusesBeforeStartingTheHelper) {
  const auto missing = std::filesystem::path("/nonexistent") / kWbxmlHelperName;
  const auto refused = decode_wbxml_apart(test_support::entity_past_limit_deck(), missing);
  ASSERT_TRUE(std::holds_alternative<deck::WbxmlError>(refused));
  EXPECT_EQ(std::get<deck::WbxmlError>(refused).reason, "an entity of 0x80000000 or more");
  const auto passed = decode_wbxml_apart(fixture("two_cards.wmlc"), missing);
  ASSERT_TRUE(std::holds_alternative<deck::WbxmlError>(passed));
  EXPECT_EQ(std::get<deck::WbxmlError>(passed).reason, "the decoder could not be started (No such file or directory)");
}

}  // namespace
}  // namespace lanyou::filter
