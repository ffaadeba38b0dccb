// Tests of the PCRE2 wrapper: flag letters, "not empty", groups, the match limit, and replacing
// without rescanning. Start with FlagLettersHaveThePcreMeaning.
#include "text/regex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanyou::text {
namespace {

struct SearchCase {
  const char* name;
  const char* pattern;
  const char* flags;
  std::string subject;
  std::string expected_group0;  // empty: no match
  std::string expected_group1;
};

TEST(Regex, FlagLettersHaveThePcreMeaning) {
  const std::vector<SearchCase> cases = {
      {"under U a plain star is lazy", "<(.*)>", "U", "<a><b>", "<a>", "a"},
      {"under U a star with ? is greedy", "<(.*?)>", "U", "<a><b>", "<a><b>", "a><b"},
      {"without flags a star with ? is lazy", "<(.*?)>", "", "<a><b>", "<a>", "a"},
      {"i folds ASCII letters", "abc", "i", "xABCx", "ABC", ""},
      {"i does not fold bytes above ASCII", "\xE0", "i", "\xC0", "", ""},
      {"dot stops at each line-break byte, 0x85 included", "a.b", "",
       "a\x85"
       "b",
       "", ""},
      {"dot stops at a form feed", "a.b", "", "a\fb", "", ""},
      {"s lets dot cross line breaks", "a.b", "s", "a\nb", "a\nb", ""},
      {"empty matches never count", "x*", "", "abxx", "xx", ""},
  };
  Matcher matcher;
  for (const auto& c : cases) {
    const Regex regex(c.pattern, c.flags);
    const auto match = matcher.first(regex, c.subject);
    if (c.expected_group0.empty()) {
      EXPECT_FALSE(match) << c.name;
      continue;
    }
    ASSERT_TRUE(match) << c.name;
    EXPECT_EQ(match->group(0), c.expected_group0) << c.name;
    EXPECT_EQ(match->group(1), c.expected_group1) << c.name;
  }
}

TEST(Regex, GroupsAndNextMatch) {
  Matcher matcher;
  const Regex regex("(a)|(b)", "");
  const std::string subject = "ba";
  auto match = matcher.first(regex, subject);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(1), "") << "a group that took no part is empty";
  EXPECT_EQ(match->group(2), "b");
  EXPECT_EQ(match->group(9), "") << "a group beyond the highest is empty";
  match = matcher.next(regex, subject, *match);
  ASSERT_TRUE(match);
  EXPECT_EQ(match->group(1), "a");
  EXPECT_EQ(match->group(2), "") << "a group above the highest that took part is empty";
  EXPECT_FALSE(matcher.next(regex, subject, *match));
  EXPECT_FALSE(matcher.search(regex, subject, subject.size() + 1)) << "a start beyond the end finds nothing";
  EXPECT_THROW(Regex("(", ""), std::invalid_argument);
  EXPECT_THROW(Regex("a", "x"), std::invalid_argument);
}

TEST(Regex, ASearchThatReachesTheMatchLimitFindsNothing) {
  // The run of a's followed by "cb" makes the nested quantifiers try every way of splitting the
  // run before failing, far beyond the match limit; the "ab" after it would match on its own.
  const Regex catastrophic("(a+)+b", "");
  const std::string runaway = std::string(40, 'a') + "cb";
  for (bool jit : {true, false}) {
    Matcher matcher(jit);
    const char* engine = jit ? "JIT" : "interpreter";
    ASSERT_TRUE(matcher.first(catastrophic, "cb ab")) << engine;
    EXPECT_FALSE(matcher.first(catastrophic, runaway + " ab")) << engine << ": the limit ends the whole search";
  }
}

TEST(Regex, ReplaceAllNeverRescansInsertedText) {
  Matcher matcher;
  EXPECT_EQ(matcher.replace_all(Regex("ab", ""), "abab", "aab"), "aabaab");
  EXPECT_EQ(matcher.replace_all(Regex("[\\n\\r]+", ""), "a\r\r\nb\n", "\r\n"), "a\r\nb\r\n");
  EXPECT_EQ(matcher.replace_all(Regex("z", ""), "abc", "$1\\0"), "abc");
  EXPECT_EQ(matcher.replace_all(Regex("b", ""), "abc", "$&$1\\1$$"), "a$&$1\\1$$c") << "replacements are literal";
}

// The text is edited in its own memory when every replacement so far has shortened it, or every
// one has lengthened it, and built anew when they do both; each way gives the same text.
TEST(Regex, ReplaceAllGivesTheSameTextWhicheverWayItEdits) {
  struct Case {
    const char* name;
    const char* pattern;
    std::string subject;
    const char* replacement;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"every match shorter", "a+", "xaaybaaaz", "-", "x-yb-z"},
      {"same length, matches at both ends", "ab", "abxxab", "cd", "cdxxcd"},
      {"every match longer", "a", "xayaz", "<b>", "x<b>y<b>z"},
      {"shorter, then longer by less", "a+", "aaaa-a", "bb", "bb-bb"},
      {"longer, then shorter by as much", "a+", "a-aaa", "bb", "bb-bb"},
      {"longer, then shorter by more", "a+", "a-aaaa-aa", "bb", "bb-bb-bb"},
      {"removed entirely", "a", "aaxa", "", "x"},
  };
  Matcher matcher;
  for (const auto& c : cases) {
    std::string long_subject = c.subject;
    long_subject.reserve(long_subject.size() + 1000);
    EXPECT_EQ(matcher.replace_all(Regex(c.pattern, ""), c.subject, c.replacement), c.expected) << c.name;
    EXPECT_EQ(matcher.replace_all(Regex(c.pattern, ""), std::move(long_subject), c.replacement), c.expected)
        << c.name << ", with room to grow";
  }
}

}  // namespace
}  // namespace lanyou::text
