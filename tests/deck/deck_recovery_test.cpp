// Tests of recover_deck: a table of decks malformed the ways real ones are, the limits that keep
// recovery safe, and every page of the shared corpus. Start with RecoversMalformedDecks.
#include "deck/deck_recovery.h"

#include "conversion/wml_converter.h"
#include "tests/deck/libxml2_reading.h"
#include "tests/support/bytes.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

namespace lanyou::deck {
namespace {

namespace fs = std::filesystem;

// The tests give recover_deck broken decks and judge the result through as_libxml2_reads_it, which
// yields a tree in one fixed spelling, or nothing if the text is not well formed, namespaces
// included. The table compares whole trees; the nesting tests, where the exact shape matters less,
// only ask for well-formed output that still holds each word in order. Hostile input may be
// refused, but whatever is returned must be well formed or small. For the corpus, ConvertWmlPage
// first names the charset that recover_deck is then given.
bool is_well_formed(const std::string& xml) { return as_libxml2_reads_it(xml).has_value(); }

struct RecoveryCase {
  const char* name;
  std::string body;
  // The charset that the bytes of body are read in, while expected is UTF-8 in each row. It
  // decides the outcome: the byte E9 before "</p>" is a letter in ISO-8859-1, but under gb2312 it
  // is a lead byte, "<" cannot be its second byte, and U+FFFD results.
  std::string charset;
  std::string expected;  // the whole recovered deck, as libxml2 writes its tree
};

TEST(DeckRecovery, RecoversMalformedDecks) {
  // Where two things clash, the first one wins. In the row of unbound prefixes a:id="1" loses its
  // prefix and becomes id, so the later id="2" is a repeat and goes. Two prefixes bound to one
  // namespace make a:id and b:id the same attribute as well. An end tag without a match closes
  // just the innermost element: in "<p><b>x</p> &amp; y" it ends the b, and the p stays open until
  // the card ends. A card nested in a paragraph is moved up beside its parent card, out of reach
  // of the prefixes declared on the paragraph.
  const RecoveryCase cases[] = {
      {"well-formed deck with prolog", R"(<?xml version="1.0"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml><card id="a" title="A B"><p>x</p></card></wml>)",
       "UTF-8", R"(<wml><card id="a" title="A B"><p>x</p></card></wml>)"},
      {"unclosed tags", "<wml><card id=\"a\"><p>one<br>two</p></card></wml>", "UTF-8",
       "<wml><card id=\"a\"><p>one<br/>two</p></card></wml>"},
      {"unclosed empty elements before the next card",
       "<wml><card id=\"a\"><p>x<br><img src=\"a.gif\" alt=\"a>b\"></br></p></card><card id=\"b\"/></wml>", "UTF-8",
       "<wml><card id=\"a\"><p>x<br/><img src=\"a.gif\" alt=\"a&gt;b\"/></p></card><card id=\"b\"/></wml>"},
      {"unclosed paragraph", "<wml><card id=\"a\"><p>x</card><card id=\"b\"/></wml>", "UTF-8",
       "<wml><card id=\"a\"><p>x</p></card><card id=\"b\"/></wml>"},
      {"bare ampersand keeps later references", "<wml><card><p>Tom & Jerry &amp; co &lt;3</p></card></wml>", "UTF-8",
       "<wml><card><p>Tom &amp; Jerry &amp; co &lt;3</p></card></wml>"},
      {"bare ampersand in an attribute", "<wml><card><p><a href=\"x.wml?a=1&b=2\">x</a></p></card></wml>", "UTF-8",
       "<wml><card><p><a href=\"x.wml?a=1&amp;b=2\">x</a></p></card></wml>"},
      {"undeclared HTML entities", "<wml><card title=\"&copy;\"><p>a&nbsp;b&shy;c &eacute;</p></card></wml>", "UTF-8",
       "<wml><card title=\"\xC2\xA9\"><p>a\xC2\xA0"
       "b\xC2\xAD"
       "c \xC3\xA9</p></card></wml>"},
      {"entity the deck declares itself",
       "<!DOCTYPE wml [<!ENTITY who \"World\">]><wml><card><p>Hello &who;</p></card></wml>", "UTF-8",
       "<wml><card><p>Hello World</p></card></wml>"},
      {"truncated DOCTYPE",
       "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapfor\n<wml><card id=\"a\"/></wml>",
       "UTF-8", "<wml><card id=\"a\"/></wml>"},
      {"text before the root", "Warning: session_start() failed\n<?xml version=\"1.0\"?><wml><card/></wml>", "UTF-8",
       "<wml><card/></wml>"},
      {"XML declaration inside the deck", "<wml><card><p>a</p><?xml version=\"1.0\"?><p>b</p></card></wml>", "UTF-8",
       "<wml><card><p>a</p><p>b</p></card></wml>"},
      {"comments, one with a double hyphen", "<wml><card><!-- a -- b --><p>x<!-- y --></p></card></wml>", "UTF-8",
       "<wml><card><p>x</p></card></wml>"},
      {"unbound prefixes", "<wml xmlns:w=\"urn:x\"><a:card a:id=\"1\" id=\"2\"><w:p>x<age:/></w:p></a:card></wml>",
       "UTF-8", "<wml xmlns:w=\"urn:x\"><card id=\"1\"><w:p>x<age/></w:p></card></wml>"},
      {"namespace names that are no URIs",
       "<wml xmlns:w=\"urn:a b\"><card><p>a<b1.0><html "
       "xmlns=\"http:/\xD2\x88.w3.org/1999/xhtml\"><w:i>x</w:i></html></b1.0></p>"
       "</card></wml>",
       "UTF-8", "<wml><card><p>a<b1.0><html><i>x</i></html></b1.0></p></card></wml>"},
      {"reserved and empty bindings from the deck's DTD",
       "<!DOCTYPE wml [<!ATTLIST card xmlns CDATA \"http://www.w3.org/XML/1998/namespace\" xmlns:xml CDATA \"urn:a\" "
       "xmlns:p CDATA \"\" xmlns:q CDATA "
       "\"http://www.w3.org/2000/xmlns/\">]><wml><card><p:i>x</p:i><q:i>y</q:i></card></wml>",
       "UTF-8", "<wml><card><i>x</i><i>y</i></card></wml>"},
      {"names that are no qualified names",
       "<wml xmlns:w=\"urn:w\"><card xmlns:a:b=\"urn:x\" xmlns:1x=\"urn:y\" c:xmlns=\"urn:z\"><w:p:q "
       "w:r:s=\"1\">x<a:1x/></w:p:q></card></wml>",
       "UTF-8", "<wml xmlns:w=\"urn:w\"><card><w:q w:s=\"1\">x<a/></w:q></card></wml>"},
      {"prefixed root", "<w:wml xmlns:w=\"urn:w\"><w:card><p>x</p></w:card></w:wml>", "UTF-8",
       "<wml xmlns:w=\"urn:w\"><w:card><p>x</p></w:card></wml>"},
      {"card lifted away from its prefix's declaration",
       "<wml><card id=\"a\"><p xmlns:w=\"urn:w\">x<card id=\"b\"><w:p>y</w:p></card></p></card></wml>", "UTF-8",
       "<wml><card id=\"a\"><p xmlns:w=\"urn:w\">x</p></card><card id=\"b\"><p>y</p></card></wml>"},
      {"one attribute under two prefixes",
       "<wml xmlns:a=\"urn:x\" xmlns:b=\"urn:x\"><card a:id=\"1\" b:id=\"2\"/></wml>", "UTF-8",
       "<wml xmlns:a=\"urn:x\" xmlns:b=\"urn:x\"><card a:id=\"1\"/></wml>"},
      {"repeated attribute", "<wml><card id=\"a\" id=\"b\"><p>x</p></card></wml>", "UTF-8",
       "<wml><card id=\"a\"><p>x</p></card></wml>"},
      {"second root", "<wml><card id=\"a\"/></wml>\n<wml><card id=\"b\"/></wml>", "UTF-8",
       "<wml><card id=\"a\"/></wml>"},
      {"mismatched end tag", "<wml><card><p><b>x</p> &amp; y</card></wml>", "UTF-8",
       "<wml><card><p><b>x</b> &amp; y</p></card></wml>"},
      {"CDATA section as text", "<wml><card><p><![CDATA[a & <b> &nbsp;]]></p></card></wml>", "UTF-8",
       "<wml><card><p>a &amp; &lt;b&gt; &amp;nbsp;</p></card></wml>"},
      {"byte-order mark", "\xEF\xBB\xBF<wml><card/></wml>", "UTF-8", "<wml><card/></wml>"},
      {"Latin-1 bytes read as Latin-1", "<wml><card><p>caf\xE9</p></card></wml>", "ISO-8859-1",
       "<wml><card><p>caf\xC3\xA9</p></card></wml>"},
      {"Latin-1 undeclared, read as GBK", "<wml><card><p>caf\xE9</p></card></wml>", "gb2312",
       "<wml><card><p>caf\xEF\xBF\xBD</p></card></wml>"},
      {"GBK with its declaration",
       "<?xml version=\"1.0\" encoding=\"gb2312\"?><wml><card title=\"\xC0\xB6\"><p>\xD3\xD1</p></card></wml>",
       "gb2312", "<wml><card title=\"\xE8\x93\x9D\"><p>\xE5\x8F\x8B</p></card></wml>"},
      {"a chat's paging links, \"<\" as text",
       "<wml><card><p><a href=\"p1.wml\"><<\xE4\xB8\x8A\xE4\xB8\x80\xE9\xA1\xB5</a> <a "
       "href=\"p3.wml\">\xE4\xB8\x8B\xE4\xB8\x80\xE9\xA1\xB5>></a>"
       "<br/>1 < 2, a <= b, x<3, <</p></card></wml>",
       "UTF-8",
       "<wml><card><p><a href=\"p1.wml\">&lt;&lt;\xE4\xB8\x8A\xE4\xB8\x80\xE9\xA1\xB5</a> <a "
       "href=\"p3.wml\">\xE4\xB8\x8B\xE4\xB8\x80\xE9\xA1\xB5&gt;&gt;</a>"
       "<br/>1 &lt; 2, a &lt;= b, x&lt;3, &lt;</p></card></wml>"},
      {"\"<\" as text in a malformed deck", "<wml><card><p><< back<br>more</p></card></wml>", "UTF-8",
       "<wml><card><p>&lt;&lt; back<br/>more</p></card></wml>"},
      {"\"<\" at the very end", "<wml><card><p>x</p></card></wml><", "UTF-8", "<wml><card><p>x</p></card></wml>"},
      {"line ends, tabs and quotes kept through the tree",
       "<wml><card title=\"a&#10;b&#9;c&#13;d&quot;e'f\"><p>x&#13;y ]]&gt; z</card></wml>", "UTF-8",
       "<wml><card title=\"a&#10;b&#9;c&#13;d&quot;e'f\"><p>x&#13;y ]]&gt; z</p></card></wml>"},
      {"malformed UTF-8",
       "<wml><card><p>a\xFF"
       "b</p></card></wml>",
       "UTF-8",
       "<wml><card><p>a\xEF\xBF\xBD"
       "b</p></card></wml>"},
  };
  for (const RecoveryCase& c : cases) {
    const std::optional<std::string> deck = recover_deck(c.body, c.charset);
    // The lines below dereference the result, so a missing deck ends the test here and the
    // remaining rows do not run.
    ASSERT_TRUE(deck.has_value()) << c.name;
    // Decks that need no mending come through as they are spelled; the tree is what counts.
    EXPECT_EQ(as_libxml2_reads_it(*deck), c.expected) << c.name << ": " << *deck;
  }
}

TEST(DeckRecovery, GivesNothingWithoutAWmlRoot) {
  // Being well formed is not enough: the XHTML page parses, but its root is not wml. The last row
  // shows that finding the characters "<wml>" is not enough either.
  const std::pair<const char*, std::string> cases[] = {
      {"XHTML page", "<?xml version=\"1.0\"?><html xmlns=\"http://www.w3.org/1999/xhtml\"><body>x</body></html>"},
      {"plain text", "Service unavailable"},
      {"empty body", ""},
      {"wml only inside a comment", "<!-- <wml><card/></wml> -->"},
  };
  for (const auto& [name, body] : cases) EXPECT_FALSE(recover_deck(body, "UTF-8").has_value()) << name;
}

TEST(DeckRecovery, LoadsNoExternalEntity) {
  const fs::path secret = fs::temp_directory_path() / "lanyou-deck-secret.txt";
  // The temporary stream is destroyed at the end of this statement, which writes out and closes
  // the file. The secret is therefore on disk when the deck is read.
  std::ofstream(secret) << "SECRET";
  // Two ways in are tried: x is a general entity that the paragraph refers to, and p is a
  // parameter entity that is used within the DTD itself.
  const std::string body = "<!DOCTYPE wml [<!ENTITY x SYSTEM \"file://" + secret.string() +
                           "\"> <!ENTITY % p SYSTEM \"file://" + secret.string() +
                           "\"> %p;]><wml><card><p>[&x;]</p></card></wml>";
  const std::optional<std::string> deck = recover_deck(body, "UTF-8");
  // Removed before the first assertion, because a failing ASSERT returns at once and would leave
  // the file behind.
  fs::remove(secret);
  // An entity that is not loaded must not cost the reader the deck: it is still recovered, just
  // without the file's text.
  ASSERT_TRUE(deck.has_value());
  EXPECT_EQ(deck->find("SECRET"), std::string::npos) << *deck;
  EXPECT_TRUE(is_well_formed(*deck)) << *deck;
}

// A deck nested deeper than libxml2 reads: 300 times `open` with a word after it, then as many
// times `close`, then `tail`.
struct DeepCase {
  const char* name;
  std::string open;
  std::string close;
  std::string tail;
  std::string kept;  // what must stand in the recovered deck besides every word, in order
};

TEST(DeckRecovery, FlattensNestingPastLibxml2sLimitKeepingEveryWord) {
  // In the second row the ">" inside the quotes must not end the tag, and in the third the tags
  // inside the comment and the "<" of the CDATA section must not count as levels. The last two
  // rows open two elements a round, so they go 600 deep.
  const DeepCase cases[] = {
      {"closed again, then a second card", "<b>", "</b>", "</p></card><card id=\"z\"><p>last</p></card></wml>",
       "<card id=\"z\"><p>last</p></card></wml>"},
      {"attributes with > and < in their values", "<a href='x.wml?a>b' title=\"<i>\">", "", "", ""},
      {"comments and CDATA between the levels", "<i><!-- <b></b> --><![CDATA[<]]>", "", "", ""},
      {"malformed start tags among the levels", "<u><p align=center>", "", "", ""},
      {"end tags of other names", "<b><i>", "</x>", "</wml>", ""},
  };
  // libxml2 by default refuses nesting deeper than 256, and is_well_formed reads the result with
  // that default. A deck that kept all these levels would fail there.
  constexpr int kLevels = 300;
  for (const DeepCase& c : cases) {
    std::string body = "<wml><card id=\"a\"><p>";
    // The blank after the number keeps the words apart: without it, "w1" would also be found in
    // "w10".
    for (int i = 0; i < kLevels; ++i) body += c.open + "w" + std::to_string(i) + " ";
    // Where close is empty this adds nothing, and the levels stay open to the end of the body.
    for (int i = 0; i < kLevels; ++i) body += c.close;
    body += c.tail;
    const std::optional<std::string> deck = recover_deck(body, "UTF-8");
    ASSERT_TRUE(deck.has_value()) << c.name;
    EXPECT_TRUE(is_well_formed(*deck)) << c.name;
    std::size_t at = 0;
    for (int i = 0; i < kLevels; ++i) {
      // Searching from the previous hit makes the order count too, so a word that moved ahead of
      // an earlier one is reported as lost.
      at = deck->find("w" + std::to_string(i) + " ", at);
      ASSERT_NE(at, std::string::npos) << c.name << ": word " << i << " lost in " << *deck;
    }
    // An empty kept is found at once, so those rows ask for nothing beyond the words.
    EXPECT_NE(deck->find(c.kept, at), std::string::npos) << c.name << ": " << *deck;
  }
}

// The page of the attack: 400 unclosed "<b>", one word each.
TEST(DeckRecovery, KeepsEveryWordOfFourHundredUnclosedBoldTags) {
  std::string body = "<wml><card><p>";
  // None of the tags is closed, nor are the paragraph, the card and the root, so recovery has to
  // end them all by itself.
  for (int i = 0; i < 400; ++i) body += "<b>w" + std::to_string(i) + " ";
  const std::optional<std::string> deck = recover_deck(body, "UTF-8");
  ASSERT_TRUE(deck.has_value());
  std::size_t at = 0;
  for (int i = 0; i < 400; ++i) {
    at = deck->find("w" + std::to_string(i) + " ", at);
    ASSERT_NE(at, std::string::npos) << "word " << i;
  }
  // The converter is given the raw body and not the recovered deck, so this checks separately that
  // it loses no word. Each word is searched from the start, so order is not checked here.
  const std::string converted = conversion::ConvertWmlPage(body, "").html;
  for (int i = 0; i < 400; ++i) {
    EXPECT_NE(converted.find("w" + std::to_string(i) + " "), std::string::npos) << "converted page, word " << i;
  }
}

TEST(DeckRecovery, StaysWithinLimitsOnHostileDecks) {
  std::string deep = "<wml><card>";
  for (int i = 0; i < 100000; ++i) deep += "<p>";
  const std::optional<std::string> deep_deck = recover_deck(deep, "UTF-8");
  // Both outcomes are accepted, nothing or a well-formed deck. What counts first is that the call
  // returns at all, without running out of stack on 100000 open paragraphs.
  if (deep_deck) {
    EXPECT_TRUE(is_well_formed(*deep_deck));
  }

  // Ten levels of ten references each: a billion "a"s if every reference were expanded.
  std::string entities = "<!DOCTYPE wml [<!ENTITY a0 \"aaaaaaaaaa\">";
  // Each entity is ten references to the one before it. a0 has 10 letters, a1 comes to 100 and a2
  // to 1000, so a9 would come to ten to the tenth if it were written out in full.
  for (int level = 1; level <= 9; ++level) {
    entities += "<!ENTITY a" + std::to_string(level) + " \"";
    for (int i = 0; i < 10; ++i) entities += "&a" + std::to_string(level - 1) + ";";
    entities += "\">";
  }
  entities += "]><wml><card><p>&a9;</p></card></wml>";
  const std::optional<std::string> bomb = recover_deck(entities, "UTF-8");
  if (bomb) {
    // Far below the fully expanded size, so a deck that is returned cannot have had all its
    // references written out.
    EXPECT_LT(bomb->size(), 10'000'000u);
  }
}

// Every real deck of the corpus gives a `wml` tree in the charset the converter reads it in;
// the one XHTML page gives none.
TEST(DeckRecovery, RecoversEveryCorpusDeck) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const std::vector<fs::path> pages = test_support::corpus_pages();
  // With too few pages the loop would pass while checking little or nothing, so a thin corpus
  // counts as a failure.
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  for (const auto& path : pages) {
    const std::string name = path.filename().string();
    const std::string body = test_support::read_file_bytes(path);
    // Only the charset is wanted from this conversion, so the style base can stay empty.
    const std::string charset = conversion::ConvertWmlPage(body, "").PageCharset;
    const std::optional<std::string> deck = recover_deck(body, charset);
    // This page is chosen by the prefix of its file name, so renaming it in the corpus would send
    // it to the checks for decks below.
    if (name.starts_with("098-")) {
      EXPECT_FALSE(deck.has_value()) << name;
      continue;
    }
    ASSERT_TRUE(deck.has_value()) << name;
    // The recovered text must open with the root itself, so no declaration or DOCTYPE may stand
    // before it. Leaving out the ">" allows for attributes on the root.
    EXPECT_TRUE(deck->starts_with("<wml")) << name;
    EXPECT_TRUE(is_well_formed(*deck)) << name;
  }
}

}  // namespace
}  // namespace lanyou::deck
