// Cutting titles for tab captions: DbcsSafeLeft on GBK bytes, and title_caption from UTF-8.
#include "shell/common_fuc.h"

#include "text/codepage.h"

#include <gtest/gtest.h>

namespace lanyou::shell {
namespace {

// Checks that a title cut to a number of bytes never ends in half a GBK character, first on GBK
// bytes with DbcsSafeLeft and then with title_caption, which takes and returns UTF-8 but counts in
// GBK bytes. The helper builds the long inputs and expected results from a repeated unit.
std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

TEST(DbcsSafeLeft, NeverLeavesHalfACharacter) {
  const std::string han = text::utf8_to_gbk("汉");
  // The expected results below rest on two bytes per character, so 20 bytes hold ten.
  ASSERT_EQ(han.size(), 2u);
  // After "ab", 18 bytes remain and hold nine characters. After "abc", 17 remain: eight characters
  // fit and the odd byte is dropped, so the result has 19 bytes, not 20.
  const struct {
    const char* name;
    std::string text;
    int count;
    std::string expected;
  } cases[] = {
      {"thirty characters give ten", repeat(han, 30), 20, repeat(han, 10)},
      {"ab then characters gives ab and nine", "ab" + repeat(han, 30), 20, "ab" + repeat(han, 9)},
      {"abc then characters gives abc and eight", "abc" + repeat(han, 30), 20, "abc" + repeat(han, 8)},
      {"one byte stays", "x", 20, "x"},
      {"one byte with count zero", "x", 0, ""},
      {"empty stays empty", "", 20, ""},
      {"short text stays whole", "ab" + han, 20, "ab" + han},
      {"exactly count bytes", repeat(han, 10), 20, repeat(han, 10)},
      {"plain ASCII is cut at count", repeat("a", 30), 20, repeat("a", 20)},
      {"a lone lead byte at the cut is dropped", repeat("a", 19) + "\x81", 20, repeat("a", 19)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(DbcsSafeLeft(c.text, c.count), c.expected) << c.name;
  }
}

// GBK titles are cut as their GBK bytes are; a character GBK lacks stays itself and counts as
// two bytes.
TEST(TitleCaption, CutsAtTwentyGbkBytesAndKeepsWhatGbkLacks) {
  const struct {
    const char* name;
    std::string title;
    std::string caption;
  } cases[] = {
      {"GBK title, cut", "ab汉字汉字汉字汉字汉字汉字", "ab汉字汉字汉字汉字汉"},
      {"GBK title, cut before a character that would pass the limit", "abc汉字汉字汉字汉字汉字", "abc汉字汉字汉字汉字"},
      {"ASCII", "Hello", "Hello"},
      {"empty", "", ""},
      {"emoji", "\U0001F4D6 My Diary", "\U0001F4D6 My Diary"},
      {"Latin with a letter GBK lacks", "\u00D63 Live", "\u00D63 Live"},
      {"emoji counted as two bytes",
       "\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6"
       "\U0001F4D6\U0001F4D6\U0001F4D6",
       "\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6\U0001F4D6"},
      {"cut in the middle of an emoji's two bytes", "abcdefghijklmnopqrs\U0001F4D6", "abcdefghijklmnopqrs"},
      {"Latin cut at twenty", "\u00D6sterreich \u00D63 Radio Wien", "\u00D6sterreich \u00D63 Radi"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(title_caption(c.title, 20), c.caption) << c.name;
  }
}

}  // namespace
}  // namespace lanyou::shell
