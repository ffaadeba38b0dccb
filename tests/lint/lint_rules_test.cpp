// The lint's rules, one small deck (or more) each: the exact messages a deck gets, with their
// ids, severities and places, and decks that break no rule getting none.
#include "lint/deck_lint.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanyou::lint {
namespace {

// The prolog of a WML 1.1 (or other version's) deck; its wml element starts line 3, and
// deck()'s body line 4, column 1.
std::string prolog(const char* version = "1.1") {
  // Two lines, each ended by its own newline, come before whatever follows. The version goes only
  // into the public identifier, so "1.2" gives "DTD WML 1.2//EN" while the system address stays
  // the same. That identifier alone makes pre legal in one case and unknown in another.
  return std::string("<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML ") + version +
         "//EN\" \"http://www.wapforum.org/DTD/wml.xml\">\n";
}
std::string deck(const std::string& body, const char* version = "1.1") {
  return prolog(version) + "<wml>\n" + body + "\n</wml>\n";
}

// What a test compares of a message: everything but its text. It holds both the wanted and the
// actual values. Lines and columns count from 1.
struct Expected {
  std::string id;
  int line;
  int column;
  // The default lets the table rows leave severity out, so a row without it demands an error, not
  // a warning.
  Severity severity = Severity::error;
};

// Writes one line per message, such as "4:10 error ... [unknown-element]", so that a failed
// expectation shows the whole result and not just the first value that differs.
std::string describe(const std::vector<Message>& messages) {
  std::string out;
  for (const Message& m : messages) {
    out += std::to_string(m.line) + ":" + std::to_string(m.column) + " " + std::string(severity_name(m.severity)) +
           " " + m.text + " [" + m.id + "]\n";
  }
  return out;
}

// One row of the table. An empty expected list is a demand too: the deck must draw no message.
struct Case {
  const char* name;
  // The full source as given to the lint, so a row may do without deck() and have no prolog. It is
  // a std::string because one row begins with NUL characters: its explicit length of 9 keeps three
  // NULs and the six characters of <wml/>, where a plain literal would end at the first NUL.
  std::string deck;
  // In the order the lint returns them, since the comparison goes index by index.
  std::vector<Expected> expected;
};

// Each deck must draw exactly the listed messages, so a second rule firing on the same fault fails
// the case as surely as a silent one. A new row should therefore break one rule only, or list
// everything it draws.
TEST(LintRules, EachRuleReportsItsFaultAtItsPlace) {
  // An element is placed at its "<", an attribute at its name, and a faulty value at its first
  // character or at the fault within it. In <card><p><font> the tags before font take 6 + 3
  // characters, which gives column 10. In <card><p><input name="n" format="NNZ"/> the value starts
  // at column 34 and Z is two further on, hence 36. The rows that libxml2 reports point after the
  // fault instead: the "&" of "a & b" stands at column 12 and the message at 13.
  const std::vector<Case> cases = {
      {"a deck that breaks no rule",
       deck("<head><access domain=\"example.com\" path=\"/wap\"/><meta name=\"a\" content=\"b\"/></head>\n"
            "<template><do type=\"accept\"><prev/></do></template>\n"
            "<card id=\"a\" title=\"$(t:e)\"><do type=\"accept\"><go href=\"#b\"/></do>\n"
            "<p>Hi $(x:unesc) $$5 $y_1 <a href=\"#a\">a</a><input name=\"n\" format=\"\\(NNN\\)3N\"/></p></card>\n"
            "<card id=\"b\"><onevent type=\"onenterforward\"><refresh><setvar name=\"x\" "
            "value=\"1\"/></refresh></onevent>"
            "<p><select name=\"s\"><option onpick=\"#a\">o</option></select></p></card>"),
       {}},
      {"pre in a WML 1.2 deck", deck("<card><pre>x</pre></card>", "1.2"), {}},
      {"a deck without DOCTYPE is read as WML 1.3", "<wml><card><pre>x</pre></card></wml>", {}},
      {"a card's do overrides the template's of the same name",
       deck("<template><do type=\"accept\"><prev/></do></template><card><do type=\"accept\"><noop/></do></card>"),
       {}},
      {"element of no WML", deck("<card><p><font>x</font></p></card>"), {{"unknown-element", 4, 10}}},
      {"element of a later WML", deck("<card><pre>x</pre></card>"), {{"unknown-element", 4, 7}}},
      {"attribute of no WML", deck("<card><p style=\"x\">t</p></card>"), {{"unknown-attribute", 4, 10}}},
      {"attribute of a later WML",
       deck("<card id=\"x\"><p><a href=\"#x\" accesskey=\"1\">t</a></p></card>"),
       {{"unknown-attribute", 4, 30}}},
      {"required attribute missing", deck("<card><p><img src=\"i.wbmp\"/></p></card>"), {{"missing-attribute", 4, 10}}},
      {"value outside an enumeration",
       deck("<card><p><input name=\"n\" type=\"number\"/></p></card>"),
       {{"invalid-attribute-value", 4, 32}}},
      {"element the parent's model forbids", deck("<card><br/></card>"), {{"misplaced-element", 4, 7}}},
      {"element out of its model's order",
       deck("<card><p>t</p><timer value=\"1\"/></card>"),
       {{"misplaced-element", 4, 15}}},
      {"a second timer", deck("<card><timer value=\"1\"/><timer value=\"2\"/></card>"), {{"misplaced-element", 4, 25}}},
      {"text where the model has none", deck("<card>\n  Hi</card>"), {{"misplaced-text", 5, 3}}},
      {"a deck without a card", deck("<template/>"), {{"missing-element", 3, 1}}},
      {"do without a task", deck("<card><do type=\"accept\" label=\"x\"></do></card>"), {{"missing-task", 4, 7}}},
      {"onevent without a task", deck("<card><onevent type=\"onenterforward\"/></card>"), {{"missing-task", 4, 7}}},
      {"an event its element does not have",
       deck("<card><onevent type=\"onpick\"><noop/></onevent></card>"),
       {{"invalid-attribute-value", 4, 22}}},
      {"an id given twice", deck("<card id=\"a\"><p id=\"a\">x</p></card>"), {{"duplicate-id", 4, 17}}},
      {"two cards of one id", deck("<card id=\"a\"/>\n<card id=\"a\"/>"), {{"duplicate-card-id", 5, 7}}},
      {"two do named by one type in a card",
       deck("<card><do type=\"accept\"><prev/></do><p><do type=\"accept\"><noop/></do></p></card>"),
       {{"duplicate-do-name", 4, 40}}},
      {"two do of one name in a card",
       deck("<card><do type=\"accept\" name=\"a\"><prev/></do><do type=\"options\" name=\"a\"><prev/></do></card>"),
       {{"duplicate-do-name", 4, 46}}},
      {"two do of one name in the template",
       deck("<template><do type=\"help\"><prev/></do><do type=\"help\"><prev/></do></template><card/>"),
       {{"duplicate-do-name", 4, 39}}},
      {"link to a card the deck lacks",
       deck("<card id=\"a\"><p><a href=\"#b\">b</a></p></card>"),
       {{"missing-card-target", 4, 26}}},
      {"event to a card the deck lacks", deck("<card onenterforward=\"#nowhere\"/>"), {{"missing-card-target", 4, 23}}},
      {"input named with no variable name",
       deck("<card><p><input name=\"1st\"/></p></card>"),
       {{"invalid-variable-name", 4, 23}}},
      {"setvar named with no variable name",
       deck("<card><onevent type=\"onenterforward\"><refresh><setvar name=\"a-b\" "
            "value=\"1\"/></refresh></onevent></card>"),
       {{"invalid-variable-name", 4, 61}}},
      {"lone dollar sign in text", deck("<card><p>Cost: $5</p></card>"), {{"invalid-variable-reference", 4, 16}}},
      {"unknown conversion", deck("<card><p>$(x:upper)</p></card>"), {{"invalid-variable-reference", 4, 14}}},
      {"reference without its parenthesis", deck("<card title=\"$(x\"/>"), {{"invalid-variable-reference", 4, 14}}},
      {"unknown format code",
       deck("<card><p><input name=\"n\" format=\"NNZ\"/></p></card>"),
       {{"invalid-format", 4, 36}}},
      {"*f before the end of the format",
       deck("<card><p><input name=\"n\" format=\"*NA\"/></p></card>"),
       {{"invalid-format", 4, 34}}},
      {"access domain with a scheme",
       deck("<head><access domain=\"http://x.com\"/></head><card/>"),
       {{"access-rule", 4, 23}}},
      {"access path with a query", deck("<head><access path=\"/x?y\"/></head><card/>"), {{"access-rule", 4, 21}}},
      {"a second access element", deck("<head><access/><access/></head><card/>"), {{"access-rule", 4, 16}}},
      {"an event bound twice",
       deck("<card onenterforward=\"#a\" id=\"a\"><onevent type=\"onenterforward\"><noop/></onevent></card>"),
       {{"duplicate-onevent", 4, 34}}},
      {"a root other than wml", "<html><body/></html>", {{"misplaced-element", 1, 1}}},
      {"mismatched end tags, as libxml2 reports them",
       deck("<card><p>x</card>"),
       {{"not-well-formed", 4, 18}, {"not-well-formed", 5, 7}, {"not-well-formed", 6, 1}}},
      {"bare ampersand (libxml2 points after it)", deck("<card><p>a & b</p></card>"), {{"not-well-formed", 4, 13}}},
      {"an entity no WML DTD declares (libxml2 points after it)",
       deck("<card><p>&nbsp;&shy;&copy;</p></card>"),
       {{"unknown-entity", 4, 27}}},
      {"a NUL character", std::string("\0\0\0<wml/>", 9), {{"not-well-formed", 1, 1}}},
      {"bytes that are not UTF-8", deck("<card><p>sm\xE5</p></card>"), {{"not-well-formed", 4, 12}}},
  };
  for (const Case& c : cases) {
    const std::vector<Message> messages = lint_deck(c.deck);
    std::vector<Expected> got;
    // The text is dropped here; the rows are about ids and places, and MessagesNameWhatIsWrong
    // checks wording.
    for (const Message& m : messages) got.push_back({m.id, m.line, m.column, m.severity});
    // The case name and the full list go with the failure, because the line number of the
    // expectation is the same for every row.
    EXPECT_EQ(got.size(), c.expected.size()) << c.name << ":\n" << describe(messages);
    // With unequal sizes the loop below could index past the end of the expected list. Going on to
    // the next case keeps the remaining rows tested.
    if (got.size() != c.expected.size()) continue;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].id, c.expected[i].id) << c.name << ":\n" << describe(messages);
      EXPECT_EQ(got[i].line, c.expected[i].line) << c.name << ":\n" << describe(messages);
      EXPECT_EQ(got[i].column, c.expected[i].column) << c.name << ":\n" << describe(messages);
      // No row above names a severity, so this requires an error of each message.
      EXPECT_EQ(got[i].severity, c.expected[i].severity) << c.name;
    }
  }
}

// Checks the wording for one deck with two faults: an element that only a later version has, and a
// value outside an enumeration. Both texts must name the offender and say what would be accepted.
TEST(LintRules, MessagesNameWhatIsWrong) {
  const auto messages = lint_deck(deck("<card><pre>x</pre><p><input name=\"n\" type=\"number\"/></p></card>"));
  // An assertion, not an expectation, because the lines below index both messages.
  ASSERT_EQ(messages.size(), 2u) << describe(messages);
  EXPECT_EQ(messages[0].text, "element \"pre\" is not part of WML 1.1 (WML 1.2 and later have it)");
  EXPECT_EQ(messages[1].text, "\"number\" is not a value of attribute \"type\" of \"input\": it takes text, password");
}

// Paragraphs of distinct text, to a compiled size of about bytes.
std::string deck_of_about(std::size_t bytes) {
  // The body's length is measured in source bytes, with this opening tag counted in.
  std::string body = "<card>";
  // The loop stops at the first paragraph that reaches the size, so the body overshoots by less
  // than one paragraph. For 1000 it goes 6 + 10 * 38 + 16 * 39 = 1010 bytes, the paragraphs
  // growing by one byte once the number has two digits.
  for (std::size_t i = 0; body.size() < bytes; ++i)
    body += "<p>Paragraph number " + std::to_string(i) + " of the deck</p>\n";
  return deck(body + "</card>");
}

// Covers three sizes: one under both limits, one that names the lower limit and one that names the
// higher.
TEST(LintRules, LargeDecksDrawASizeWarningWithTheirByteCount) {
  // Also shows that the generated paragraphs break no other rule, so a message for the larger
  // decks can only come from their size.
  EXPECT_TRUE(lint_deck(deck_of_about(1000)).empty());
  // The larger deck must still get a single message, which names 3 KB; the two limits do not each
  // add a warning.
  for (const auto& [size, limit] : {std::pair{2000, "1.4 KB"}, std::pair{4000, "3 KB"}}) {
    const auto messages = lint_deck(deck_of_about(size));
    ASSERT_EQ(messages.size(), 1u) << describe(messages);
    EXPECT_EQ(messages[0].id, "deck-size");
    EXPECT_EQ(messages[0].severity, Severity::warning);
    EXPECT_EQ(messages[0].line, 3);
    EXPECT_EQ(messages[0].column, 1);
    // Only the limit and the unit are looked for. The count itself is left open, so a small change
    // in the estimate does not break the test.
    EXPECT_NE(messages[0].text.find(limit), std::string::npos) << messages[0].text;
    EXPECT_NE(messages[0].text.find(" bytes of WBXML"), std::string::npos) << messages[0].text;
  }
}

}  // namespace
}  // namespace lanyou::lint
