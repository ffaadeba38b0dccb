// The converter's patterns carry backtracking verbs and atomic groups that make them fail fast.
// These tests compare every such pattern with its plain form on thousands of random subjects
// built from the tokens it reacts to: the matches and groups must be the same.
#include "conversion/converter_rules.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace lanyou::conversion {
namespace {

// Pairs one production pattern with its plain spelling. The flags apply to the plain pattern only,
// so they have to agree with those the fast one was built with, or the comparison reports
// differences that have nothing to do with the verbs.
struct Equivalence {
  const char* name;
  // A reference into the rules object, which must outlive the case; the test keeps that object in
  // r until it ends.
  const text::Regex& fast;
  const char* plain_pattern;
  const char* flags;
  std::vector<std::string> tokens;
};

// Every match of the pattern, in order, with all its groups.
std::vector<std::string> all_matches(text::Matcher& matcher, const text::Regex& regex, const std::string& subject) {
  std::vector<std::string> found;
  // The previous match is handed back to next, so the search resumes from it and later matches are
  // compared too, not just the first.
  for (auto match = matcher.first(regex, subject); match; match = matcher.next(regex, subject, *match)) {
    std::string line = std::to_string(match->begin()) + "-" + std::to_string(match->end());
    // Four groups are enough for this table, where the event with a form has the most, three. The
    // subject "<meta charset=utf-8" gives a line that starts with 0-19|utf-8. Raise the limit when
    // a pattern with more than four groups is added.
    for (std::size_t group = 1; group <= 4; ++group) line += "|" + std::string(match->group(group));
    found.push_back(line);
  }
  return found;
}

TEST(RuleEquivalence, FastPatternsFindWhatThePlainOnesFind) {
  const ConverterRules& r = rules();
  // Whole elements make matches likely; the single characters and fragments break them up.
  const std::vector<std::string> event_tokens = {"<onevent type=\"ontimer\">",
                                                 "<onevent type=\"ontimer\"><go href=\"c\">",
                                                 "<onevent type='onenterforward'>",
                                                 "<onevent type='onenterforward'><go",
                                                 " href=u",
                                                 "<onevent",
                                                 " type=\"ontimer\"",
                                                 ">",
                                                 "<go href=\"a\">",
                                                 "<go href='b'/>",
                                                 "<go",
                                                 " href=\"a\"",
                                                 "href",
                                                 " = ",
                                                 "\"",
                                                 "'",
                                                 "/>",
                                                 "</go>",
                                                 "</onevent>",
                                                 "</onevent>",
                                                 "<postfield name=\"n\" value=\"v\"/>",
                                                 "x",
                                                 " ",
                                                 "\n",
                                                 "(",
                                                 "<timer value=\"3\"/>",
                                                 " value='12'",
                                                 "<",
                                                 "e"};
  // Under the U flag quantifiers are lazy and a trailing question mark makes them greedy, so the
  // plain patterns must be read that way round. The meta pattern lacks the s flag, hence its line
  // break tokens: the dot must stop there. In the form event, [^(onevent)] is a set of single
  // characters, not a word, which the tokens "(" and "e" put to the test.
  const std::vector<Equivalence> cases = {
      {"meta charset",
       r.meta_charset,
       R"(<meta.*?charset=\s*([0-9a-z-]*))",
       "i",
       {"<meta", "<META", " charset=", "CHARSET=", "utf-8", "\"", "\n", "\r", "\x85", "x", " "}},
      {"xml declaration",
       r.xml_declaration,
       R"(<\?xml(.*)\?\s*>)",
       "isU",
       {"<?xml", "<?XML", "?", ">", " ", "\n", "x", "?>"}},
      {"timer", r.timer, R"(<timer.*value=["']([0-9]+)["'][^>]*>)", "isU", event_tokens},
      {"ontimer event with go", r.ontimer_event_go,
       R"(<onevent.*type=["']ontimer["'][^>]*?>.*<go.*href=["']([^"']+)["'][^>]*>[^<]*<\/onevent>)", "isU",
       event_tokens},
      {"ontimer event with form", r.ontimer_event_form,
       R"(<onevent.*type=["']ontimer["'][^>]*>([^(onevent)]*)<go([^>]+)>(.*)<\/go>.*<\/onevent>)", "isU", event_tokens},
      {"onenterforward event", r.onenterforward_event,
       R"(<onevent.*type=["']onenterforward["'][^>]*>[^<]*<go.*href\s*=\s*["']+(.*)["']+[^>]*>[^>]*</onevent>)", "isU",
       event_tokens},
      {"carried field",
       r.carried_field,
       R"(<input[^>]*value\s*=\s*['"]?([^'"]+)['"]?\s*/>)",
       "isU",
       {"<input", "<INPUT", " value", " value=", "=", "\"", "'", "1", " ", "/>", ">", "/", "x", "\n"}},
      {"back anchor",
       r.back_anchor,
       R"(<anchor>[^<]*<prev[^>]*>(.*)</anchor>)",
       "isU",
       {"<anchor>", "<ANCHOR>", "<prev", "/>", ">", "</anchor>", "x", "<", "\n", " "}},
  };
  // The fixed seed makes a failure repeatable. The generator runs on from case to case, so adding
  // a row or a token also changes the subjects of the rows after it.
  std::mt19937 random(20240611);
  text::Matcher matcher;
  for (const auto& c : cases) {
    const text::Regex plain(c.plain_pattern, c.flags);
    // A token listed twice, such as the closing onevent tag, is drawn twice as often, which is a
    // way to make whole matches likelier.
    std::uniform_int_distribution<std::size_t> pick(0, c.tokens.size() - 1);
    // Zero is included, so empty subjects are tried as well.
    std::uniform_int_distribution<int> length(0, 24);
    int with_matches = 0;
    for (int round = 0; round < 10000; ++round) {
      std::string subject;
      for (int n = length(random); n > 0; --n) subject += c.tokens[pick(random)];
      const auto expected = all_matches(matcher, plain, subject);
      if (!expected.empty()) ++with_matches;
      // Stops the whole test at the first difference and prints the subject, which is enough to
      // reproduce it.
      ASSERT_EQ(all_matches(matcher, c.fast, subject), expected) << c.name << " on: " << subject;
    }
    // Two patterns that both find nothing would agree on each subject. More than 100 of the 10000
    // rounds must therefore contain a match; if a new row falls short, give it longer, more
    // complete tokens.
    EXPECT_GT(with_matches, 100) << c.name << ": the random subjects rarely match, so they prove little";
  }
}

}  // namespace
}  // namespace lanyou::conversion
