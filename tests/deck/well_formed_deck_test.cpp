// Tests of well_formed_deck, the quick way through recovery: it takes plain well-formed decks and
// gives the tree libxml2 reads from them, and it leaves every deck that needs mending to
// recovery. Start with TakesPlainDecksAsTheyStand.
#include "deck/well_formed_deck.h"

#include "conversion/wml_converter.h"
#include "deck/deck_text.h"
#include "tests/support/bytes.h"
#include "tests/deck/libxml2_reading.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

namespace lanyou::deck {
namespace {

// Each deck is checked twice. The exact text shows what is copied and what is rewritten:
// everything outside the root goes, including the line break after it, while quotes, references
// and white space inside tags stay as written, and CDATA becomes escaped text. Then libxml2 reads
// both the input and the result, which shows that these changes leave the tree the same.
TEST(WellFormedDeck, TakesPlainDecksAsTheyStand) {
  const struct {
    const char* name;
    std::string text;
    // The text from the root's start tag to its end, which is not always a plain slice of the
    // input, since CDATA sections are rewritten.
    std::string expected;
  } cases[] = {
      {"prolog, comment and DOCTYPE left out",
       "<?xml version=\"1.0\"?>\n<!-- a deck -->\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
       "\"http://www.wapforum.org/DTD/wml_1.1.xml\">\n<wml><card id=\"a\"><p>x</p></card></wml>\n",
       "<wml><card id=\"a\"><p>x</p></card></wml>"},
      {"references and characters",
       "<wml><card title='&#20320;&amp;&#x597D;'><p>\xE4\xBD\xA0 &lt;&gt; ></p></card></wml>",
       "<wml><card title='&#20320;&amp;&#x597D;'><p>\xE4\xBD\xA0 &lt;&gt; ></p></card></wml>"},
      {"CDATA written as text", "<wml><card><p><![CDATA[a & <b> \xE4\xBD\xA0]]>!</p></card></wml>",
       "<wml><card><p>a &amp; &lt;b&gt; \xE4\xBD\xA0!</p></card></wml>"},
      {"white space in tags", "<wml ><card id = \"a\"\n/><card\tid='b'></card ></wml>",
       "<wml ><card id = \"a\"\n/><card\tid='b'></card ></wml>"},
      {"an empty root", "<wml/>", "<wml/>"},
      {"full declaration and a SYSTEM DOCTYPE",
       "<?xml version='1.0' encoding=\"gb2312\" standalone=\"no\" ?><!DOCTYPE wml SYSTEM \"wml_1.1.xml\"><wml/>",
       "<wml/>"},
  };
  for (const auto& c : cases) {
    const auto deck = well_formed_deck(c.text);
    // Stops before the optional is read through when a deck is refused.
    ASSERT_TRUE(deck.has_value()) << c.name;
    EXPECT_EQ(*deck, c.expected) << c.name;
    EXPECT_EQ(as_libxml2_reads_it(*deck), as_libxml2_reads_it(c.text)) << c.name;
  }
}

// A refusal does not mean that the deck is malformed XML. A comment inside the root, an internal
// subset or a byte-order mark is legal, yet the quick way leaves it to recovery. A change that
// makes well_formed_deck accept more must keep these refusals or move the case on purpose.
TEST(WellFormedDeck, LeavesEveryDeckThatNeedsMendingToRecovery) {
  // The 300 paragraphs are all closed in order, so with wml and card the deck is 302 levels deep
  // and depth is the only thing to refuse it for.
  std::string too_deep = "<wml><card>";
  for (int i = 0; i < 300; ++i) too_deep += "<p>";
  for (int i = 0; i < 300; ++i) too_deep += "</p>";
  too_deep += "</card></wml>";
  // The byte cases each break UTF-8 in another way. E4 BD lacks its third byte, C0 BC is a
  // two-byte spelling of 0x3C, the "<" sign, and ED A0 80 encodes the surrogate 0xD800. Each needs
  // its own case, because a check of lead and continuation bytes alone would let the last two
  // through.
  const std::pair<const char*, std::string> cases[] = {
      {"unclosed element", "<wml><card><p>x</card></wml>"},
      {"mismatched end tag", "<wml><card><p><b>x</p></b></card></wml>"},
      {"root left open", "<wml><card/>"},
      {"another root", "<html><card/></html>"},
      {"a root whose name starts like it", "<wmlx><card/></wmlx>"},
      {"text after the root", "<wml><card/></wml>trailing"},
      {"second root", "<wml/><wml/>"},
      {"text before the root", "junk<wml/>"},
      {"malformed XML declaration", "<?xml ver\xE7\x8C\xA7on=\"1.0\"?><wml/>"},
      {"XML declaration of another version", "<?xml version=\"2.0\"?><wml/>"},
      {"XML declaration not first", " <?xml version=\"1.0\"?><wml/>"},
      {"public identifier with a character it may not hold", "<!DOCTYPE wml PUBLIC \"-//A//\xC3\xA9\" \"a\"><wml/>"},
      {"two DOCTYPEs", "<!DOCTYPE wml><!DOCTYPE wml><wml/>"},
      {"comment with a double hyphen before the root", "<!-- a -- b --><wml/>"},
      {"comment with a control character", std::string("<!-- \x02 --><wml/>")},
      {"comment inside", "<wml><card><!-- x --></card></wml>"},
      {"processing instruction inside", "<wml><card><?php x ?></card></wml>"},
      {"internal subset", "<!DOCTYPE wml [<!ENTITY who \"W\">]><wml><card><p>&who;</p></card></wml>"},
      {"declared entity", "<wml><card><p>&nbsp;</p></card></wml>"},
      {"bare ampersand", "<wml><card><p>a & b</p></card></wml>"},
      {"reference to a forbidden character", "<wml><card><p>&#0;&#xFFFE;</p></card></wml>"},
      {"prefixed name", "<wml><a:card/></wml>"},
      {"namespace declaration", "<wml xmlns=\"http:/\xD2\x88.w3.org/1999/xhtml\"><card/></wml>"},
      {"repeated attribute", "<wml><card id=\"a\" id=\"b\"/></wml>"},
      {"attributes run together", "<wml><card id=\"a\"title=\"b\"/></wml>"},
      {"unquoted attribute", "<wml><card id=a/></wml>"},
      {"less-than in an attribute", "<wml><card title=\"a<b\"/></wml>"},
      {"card inside a card", "<wml><card><p><card/></p></card></wml>"},
      {"nested too deep", too_deep},
      {"CDATA end in text", "<wml><card><p>a]]>b</p></card></wml>"},
      {"control character", std::string("<wml><card><p>a\x01</p></card></wml>")},
      {"malformed UTF-8", "<wml><card><p>\xE4\xBD</p></card></wml>"},
      {"overlong UTF-8", "<wml><card><p>\xC0\xBC</p></card></wml>"},
      {"encoded surrogate", "<wml><card><p>\xED\xA0\x80</p></card></wml>"},
      {"byte-order mark", "\xEF\xBB\xBF<wml/>"},
      {"empty text", ""},
  };
  // EXPECT rather than ASSERT, so one run lists every deck that was wrongly taken.
  for (const auto& [name, text] : cases) EXPECT_FALSE(well_formed_deck(text).has_value()) << name;
}

// A deck whose only fault is a "<" that starts no tag, as a chat writes its paging links, still
// goes the quick way once mended, and keeps the "<" as text.
TEST(WellFormedDeck, TakesADeckWhoseStrayLessThanSignsWereMended) {
  // repair_markup has to run first, as it turns the signs that open no tag into references. Both
  // signs of "<<" and the one in "1 < 2" are mended, while the tags around them, such as the
  // closing one right after the link text, stay tags.
  const auto deck = well_formed_deck(repair_markup(
      "<wml><card><p><a href=\"p1.wml\"><<\xE4\xB8\x8A\xE4\xB8\x80\xE9\xA1\xB5</a> 1 < 2</p></card></wml>"));
  ASSERT_TRUE(deck.has_value());
  // Compares what libxml2 reads and not the deck's own text, so the test holds however the mending
  // spells the escaped sign.
  EXPECT_EQ(
      as_libxml2_reads_it(*deck),
      "<wml><card><p><a href=\"p1.wml\">&lt;&lt;\xE4\xB8\x8A\xE4\xB8\x80\xE9\xA1\xB5</a> 1 &lt; 2</p></card></wml>");
}

// Every corpus deck that the quick way takes is one that libxml2 reads as well-formed, and what
// it gives is the same tree.
TEST(WellFormedDeck, GivesTheTreeLibxml2ReadsForEveryCorpusDeckItTakes) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const auto pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  for (const auto& path : pages) {
    const std::string body = test_support::read_file_bytes(path);
    // The order matters: the page's charset decides how its bytes become UTF-8, repair_markup
    // works on that text, and well_formed_deck refuses malformed UTF-8, so an unconverted GB2312
    // page would hardly ever get through.
    const std::string text = repair_markup(deck_text_as_utf8(body, conversion::ConvertWmlPage(body, "").PageCharset));
    const auto deck = well_formed_deck(text);
    // A refused deck goes to recovery and is outside what this test promises, so it is passed
    // over.
    if (!deck) continue;
    const auto read = as_libxml2_reads_it(text);
    // Without this check, two failed readings would be two empty optionals, which compare equal,
    // and a malformed deck that was wrongly taken could pass the comparison below.
    ASSERT_TRUE(read.has_value()) << path.filename() << " was taken but is not well-formed";
    // The reading of the prepared text is the reference here, not that of the raw page, so a
    // difference comes from well_formed_deck and not from the charset or markup steps before it.
    EXPECT_EQ(as_libxml2_reads_it(*deck), read) << path.filename();
  }
}

}  // namespace
}  // namespace lanyou::deck
