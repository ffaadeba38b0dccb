// Tests of the GBK and UTF-8 conversions that the converter and the shell share.
#include "text/codepage.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace lanyou::text {
namespace {

// The piece is appended once per count, so a count of zero or less gives an empty string.
std::string repeated(std::string_view piece, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += piece;
  return text;
}

// A malformed part is the longest run that could still have begun a character. E4 BD lacks only
// its third byte, so it is one part. In ED A0 80 the A0 may not follow ED, so each of the three
// bytes stands alone and gives its own replacement.
TEST(Codepage, SanitizeUtf8ReplacesEachMalformedPart) {
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // These are the three UTF-8 bytes of U+FFFD, the replacement character.
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<Case> cases = {
      {"well formed, one to four bytes", "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80",
       "a\xC3\xA9\xE4\xBD\xA0\xF0\x9F\x98\x80"},
      {"overlong two-byte form", "\xC0\x80", fffd + fffd},
      {"surrogate", "\xED\xA0\x80", fffd + fffd + fffd},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", fffd + fffd + fffd + fffd},
      {"cut-off sequence is one replacement", "\xE4\xBD", fffd},
      {"cut-off sequence before ASCII keeps the ASCII", "\xF0\x9F\x98x", fffd + "x"},
  };
  for (const auto& c : cases) EXPECT_EQ(sanitize_utf8(c.input), c.expected) << c.name;
}

TEST(Codepage, ConvertsBetweenUtf8AndGbk) {
  EXPECT_EQ(utf8_to_gbk("\xE4\xBD\xA0\xE5\xA5\xBD ok"), "\xC4\xE3\xBA\xC3 ok");
  EXPECT_EQ(gbk_to_utf8("\xC4\xE3\xBA\xC3 ok"), "\xE4\xBD\xA0\xE5\xA5\xBD ok");
  // Without a second argument, a character GBK lacks becomes one question mark, however many bytes
  // it had: the four bytes of U+1F600 give a single "?".
  EXPECT_EQ(utf8_to_gbk("a\xF0\x9F\x98\x80"), "a?");
  EXPECT_EQ(utf8_to_gbk("a\xF0\x9F\x98\x80", Unmappable::character_reference), "a&#x1F600;");
  // A malformed byte counts as U+FFFD, which GBK lacks too, so it comes out as the reference to
  // that character and not to the byte.
  EXPECT_EQ(utf8_to_gbk("\xFF", Unmappable::character_reference), "&#xFFFD;");
  // The literal is split because a hex escape takes in every hex digit after it, and "b" is one.
  EXPECT_EQ(gbk_to_utf8("a\xFF"
                        "b"),
            "a\xEF\xBF\xBD"
            "b")
      << "a byte that starts nothing";
  EXPECT_EQ(gbk_to_utf8("\xC4"), "\xEF\xBF\xBD") << "a lead byte cut off at the end";
  EXPECT_EQ(gbk_to_utf8("\xC4 a"), "\xEF\xBF\xBD a") << "an ASCII byte after a bad lead is kept";
  // D6 can both lead and trail, so the 100000 bytes pair up as 50000 two-byte characters. The
  // round trip must give the same text as a single decoding.
  const std::string long_text(100000, '\xD6');
  EXPECT_EQ(gbk_to_utf8(utf8_to_gbk(gbk_to_utf8(long_text))), gbk_to_utf8(long_text));
}

// Characters GBK lacks and malformed bytes may make up a whole page; each is written where it
// stands, and a long page of them converts as a whole (its time is measured in bench/).
TEST(Codepage, WritesWhatGbkLacksInPlace) {
  struct Case {
    const char* name;
    std::string utf8;
    std::string gbk;
  };
  // The references carry the code point in hexadecimal, without leading zeros: EA B0 80 decodes to
  // U+AC00 and E0 A0 80 to U+800. E0 9F BF and ED A0 80 each break at their second byte, so
  // together they make six parts.
  const std::vector<Case> cases = {
      {"Hangul",
       "a\xEA\xB0\x80\xED\x9E\xA3"
       "b",
       "a&#xAC00;&#xD7A3;b"},
      {"malformed bytes, one reference per malformed part", "\xFF\xFE\xE4\xBD", "&#xFFFD;&#xFFFD;&#xFFFD;"},
      {"a character GBK holds in one byte", "\xE2\x82\xAC", "\x80"},
      {"a tag character beyond the first plane", "\xF3\xA0\x81\x90", "&#xE0050;"},
      {"three-byte forms at the ends of their ranges", "\xE0\xA0\x80\xED\x9F\xBF\xEF\xBF\xBF",
       "&#x800;&#xD7FF;&#xFFFF;"},
      {"overlong and surrogate three-byte forms", "\xE0\x9F\xBF\xED\xA0\x80", repeated("&#xFFFD;", 6)},
      {"a long run of ASCII that ends inside a word", "0123456789abc\xE4\xBD\xA0z", "0123456789abc\xC4\xE3z"},
  };
  for (const auto& c : cases) EXPECT_EQ(utf8_to_gbk(c.utf8, Unmappable::character_reference), c.gbk) << c.name;

  const std::string invalid_page(1 << 20, '\xFF');
  const std::string converted = utf8_to_gbk(invalid_page, Unmappable::character_reference);
  // Each bad byte grows to the eight characters of "&#xFFFD;". The size is asserted first because
  // the substr below would throw on a result shorter than 16 bytes.
  ASSERT_EQ(converted.size(), invalid_page.size() * 8);
  EXPECT_EQ(converted.substr(converted.size() - 16), "&#xFFFD;&#xFFFD;");
  EXPECT_EQ(gbk_to_utf8(std::string(1 << 20, '\x80')).size(), (1u << 20) * 3) << "the euro sign, 0x80 in GBK";
}

// Text on its way through GBK may hold U+FFFD as one mark byte; on the way out the mark becomes
// the reference it stands for, while other bytes that start nothing stay U+FFFD.
TEST(Codepage, ReplacementMarksStandForTheirReference) {
  // The input has four malformed parts: FF, the cut-off E4 BD, and the two stray 80 bytes at the
  // end. Between them stand a Hangul syllable GBK lacks and a character it holds.
  const std::string utf8 =
      "a\xFF\xE4\xBD"
      "b\xEA\xB0\x80\xE4\xBD\xA0\x80\x80";
  const std::string marked = utf8_to_gbk(utf8, Unmappable::reference_or_mark);
  // Only malformed parts become the mark byte FF. The well-formed Hangul syllable is still written
  // as a reference, so its code point is not lost.
  EXPECT_EQ(marked,
            "a\xFF\xFF"
            "b&#xAC00;\xC4\xE3\xFF\xFF");
  // Going through marks and expanding them on decoding must match writing the references at once.
  EXPECT_EQ(gbk_to_utf8(marked, ReplacementMarks::as_reference),
            gbk_to_utf8(utf8_to_gbk(utf8, Unmappable::character_reference)));
  EXPECT_EQ(gbk_to_utf8("\xFF\xC4", ReplacementMarks::as_reference), "&#xFFFD;\xEF\xBF\xBD") << "a cut-off lead byte";
  // The expansion works on GBK bytes and leaves them in GBK: the pair C4 E3 passes through
  // unchanged between the two marks.
  EXPECT_EQ(expand_replacement_marks("x\xFF\xC4\xE3\xFF"), "x&#xFFFD;\xC4\xE3&#xFFFD;");
  EXPECT_EQ(utf8_to_gbk(std::string(1000, '\xFF'), Unmappable::question_mark), std::string(1000, '?'));
}

// Lead bytes run from 81 to FE; 80 lies just outside, being a character by itself. A lead byte
// with nothing after it has length 1, so stepping by this length does not pass the end of the
// text.
TEST(Codepage, CharacterBoundaries) {
  EXPECT_TRUE(is_gbk_lead_byte(0x81));
  EXPECT_TRUE(is_gbk_lead_byte(0xFE));
  EXPECT_FALSE(is_gbk_lead_byte(0x80));
  EXPECT_FALSE(is_gbk_lead_byte('a'));
  EXPECT_EQ(gbk_char_length("\xC4\xE3", 0), 2u);
  EXPECT_EQ(gbk_char_length("\xC4", 0), 1u);
  EXPECT_EQ(gbk_char_length("ab", 0), 1u);
}

}  // namespace
}  // namespace lanyou::text
