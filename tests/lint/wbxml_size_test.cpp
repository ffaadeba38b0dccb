// The compiled size of a deck against what Kannel's WML compiler made of it: the fixture
// two_cards.wmlc of the deck tests, compiled from two_cards.wml (UTF-8, 135 bytes).
#include "lint/source_tree.h"
#include "lint/wbxml_size.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/bytes.h"

namespace lanyou::lint {
namespace {

TEST(WbxmlSize, EstimateIsWithinAFewBytesOfKannelsCompiler) {
  const std::filesystem::path fixtures = LANYOU_WBXML_FIXTURES;
  const std::string deck = test_support::read_file_bytes(fixtures / "two_cards.wml");
  const std::size_t compiled = test_support::read_file_bytes(fixtures / "two_cards.wmlc").size();
  ASSERT_GT(compiled, 0u);
  const std::size_t estimate = estimated_wbxml_size(read_source_tree(deck).root, "UTF-8");
  EXPECT_NEAR(static_cast<double>(estimate), static_cast<double>(compiled), 4.0) << "Kannel: " << compiled;
}

TEST(WbxmlSize, StringsCountInTheDecksCharset) {
  // Four Chinese characters: 12 bytes in UTF-8, 8 in GBK.
  const SourceTree tree =
      read_source_tree("<wml><card><p>\xE4\xBD\xA0\xE5\xA5\xBD\xE4\xB8\x96\xE7\x95\x8C</p></card></wml>");
  EXPECT_EQ(estimated_wbxml_size(tree.root, "UTF-8"), estimated_wbxml_size(tree.root, "gb2312") + 4);
  EXPECT_EQ(estimated_wbxml_size(tree.root, "gb2312"), estimated_wbxml_size(tree.root, "iso-8859-1") + 4);
}

}  // namespace
}  // namespace lanyou::lint
