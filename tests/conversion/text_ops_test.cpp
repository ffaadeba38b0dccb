// Tests of the plain string operations the converter's passes are built from: ASCII upper case,
// folding line breaks, trimming, and replacing a word in any letter case without splitting a GBK
// character.
#include "conversion/text_ops.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanyou::conversion {
namespace {

TEST(TextOps, UpperTrimAndReplaceIgnoringCase) {
  EXPECT_EQ(ascii_upper("abz\xE0xY"), "ABZ\xE0XY");
  EXPECT_EQ(trim(" \t\r\n x y \x01"), "x y");
  EXPECT_EQ(trim("   "), "");

  struct ReplaceCase {
    const char* name;
    std::string text;
    std::string expected;
  };
  const std::vector<ReplaceCase> cases = {
      {"every letter case, no overlap", "HREF href hReFhref", "action action actionaction"},
      {"not on the second byte of a GBK character", "\x81hrefhref", "\x81hrefaction"},
      {"a GBK character before the word", "\xC4\xE3href",
       "\xC4\xE3"
       "action"},
      {"stops at a NUL byte", std::string("href\0href", 9), std::string("action\0href", 11)},
      {"nothing to replace", "ref", "ref"},
  };
  for (const auto& c : cases) EXPECT_EQ(replace_ignoring_case(c.text, "href", "action"), c.expected) << c.name;
}

// Every run of CR and LF bytes becomes one CR LF, wherever it stands and however it is mixed.
TEST(TextOps, FoldLineBreaks) {
  struct FoldCase {
    const char* name;
    std::string text;
    std::string expected;
  };
  const std::vector<FoldCase> cases = {
      {"empty", "", ""},
      {"no line breaks", "a b", "a b"},
      {"already CR LF throughout", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"LF alone", "a\nb\nc", "a\r\nb\r\nc"},
      {"CR alone", "a\rb", "a\r\nb"},
      {"LF CR and long runs", "a\n\rb\r\n\r\n\n\rc", "a\r\nb\r\nc"},
      {"CR LF first, then a run that is not", "a\r\nb\n\nc\r\nd", "a\r\nb\r\nc\r\nd"},
      {"at both ends", "\n\na\r", "\r\na\r\n"},
      {"nothing but line breaks", "\r\r\n\n", "\r\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(fold_line_breaks(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace lanyou::conversion
