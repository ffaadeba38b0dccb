// Tests of ConvertWmlPage as a whole: the order of the head fragments, the page script, the
// UTF-8 path, and the behaviour that sets this converter apart from a naive pattern rewriter
// (literal insertion, lossless UTF-8, bounded declarations and anchors, per-call state).
#include "conversion/wml_converter.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lanyou::conversion {
namespace {

// Each test hands a literal page to ConvertWmlPage and compares either the whole output or
// fragments of it. Most go through convert, which fixes the style base at "res:/" and keeps only
// the HTML; tests that also look at PageCharset or PageTitleTag call ConvertWmlPage directly. The
// whole-output comparisons are put together from kMeta, kLink and PageScript(), so even a changed
// blank or line end makes them fail. The tests share no mutable state and can run in any order.
const std::string kMeta = "<meta http-equiv=\"content-type\" content=\"text/html;charset=gb2312\" />";
// The "res:/" here is the style base that the tests pass in, with "style/main.css" put after it.
// The two blanks before rel belong to the expected output.
const std::string kLink = "<link href=\"res:/style/main.css\"  rel=\"stylesheet\" type=\"text/css\"/>";

std::string convert(std::string_view document) { return ConvertWmlPage(document, "res:/").html; }

// Counts overlapping matches, because the search goes on one character after each hit: "aa" occurs
// twice in "aaa".
std::size_t count(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (std::size_t at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

// Each fragment has a line end on both sides, and one empty pair of line ends stands next to the
// link. With a head the order is empty pair, link, title, meta; the next test shows the same
// pieces the other way round.
TEST(ConvertWmlPage, HeadFragmentsStandInReverseOrder) {
  const auto result = ConvertWmlPage("<wml><head></head><card title=\"T\"><p>x</p></card></wml>", "res:/");
  EXPECT_EQ(result.html, "<html><head>\r\n\r\n\r\n" + kLink + "\r\n\r\n<title>T</title>\r\n\r\n" + kMeta +
                             "\r\n</head><body><p>x</p></body></html>" + PageScript());
  EXPECT_EQ(result.PageCharset, "gb2312");
  EXPECT_EQ(result.PageTitleTag, "<title>T</title>");
}

// Without a wml root there is no html element around the result, but the card still becomes the
// body and its title still gives a title element. The page script follows directly after the body.
TEST(ConvertWmlPage, WithoutHeadOrRootTheFragmentsPrecedeTheBodyInOrder) {
  const std::string html = convert("<card title=\"T\"><p>x</p></card>");
  EXPECT_EQ(html, "\r\n" + kMeta + "\r\n\r\n<title>T</title>\r\n\r\n" + kLink + "\r\n\r\n\r\n<body><p>x</p></body>" +
                      PageScript());
}

// A page that names no charset and is not UTF-8 stays GB2312 unless its bytes do not look like
// Chinese and the detector names a Latin or Cyrillic charset; short Chinese texts, which the
// detector alone misreads, stay GB2312.
TEST(ConvertWmlPage, UndeclaredLegacyPagesAreReadInTheCharsetTheirBytesFit) {
  const struct {
    const char* name;
    // Some literals below are split, as in "Bl\xE5" "b\xE6r", because a hex escape takes in every
    // hex digit after it: unsplit, the "b" would become part of the escape.
    std::string text;
    // Compared exactly, letter case included: the fallback is reported as "gb2312", a detected
    // charset under names such as "WINDOWS-1251".
    const char* charset;
  } cases[] = {
      {"ASCII", "Hello", "gb2312"},
      {"Chinese that uchardet takes for windows-1252", "\xCA\xD7\xD2\xB3", "gb2312"},
      {"Chinese that uchardet takes for TIS-620", "\xCF\xC2\xD2\xBB\xD2\xB3", "gb2312"},
      {"Chinese that uchardet takes for UTF-8", "\xD0\xA1\xCB\xB5 \xCD\xBC\xC6\xAC \xC8\xB7\xB6\xA8", "gb2312"},
      {"Norwegian",
       "Bl\xE5"
       "b\xE6r p\xE5 \xF8ya",
       "ISO-8859-15"},
      {"Russian in windows-1251",
       "\xC4\xEE\xE1\xF0\xEE \xEF\xEE\xE6\xE0\xEB\xEE\xE2\xE0\xF2\xFC \xED\xE0 \xED\xE0\xF8 \xF1\xE0\xE9\xF2. "
       "\xCF\xEE\xF1\xEB\xE5\xE4\xED\xE8\xE5 \xED\xEE\xE2\xEE\xF1\xF2\xE8 \xE8 \xEF\xEE\xE3\xEE\xE4\xE0",
       "WINDOWS-1251"},
      {"Russian in KOI8-R",
       "\xE4\xCF\xC2\xD2\xCF \xD0\xCF\xD6\xC1\xCC\xCF\xD7\xC1\xD4\xD8 \xCE\xC1 \xCE\xC1\xDB \xD3\xC1\xCA\xD4. "
       "\xF0\xCF\xD3\xCC\xC5\xC4\xCE\xC9\xC5 \xCE\xCF\xD7\xCF\xD3\xD4\xC9 \xC9 \xD0\xCF\xC7\xCF\xC4\xC1",
       "KOI8-R"},
  };
  for (const auto& c : cases) {
    // The declaration carries no encoding, so the bytes of the text, once in the title and once in
    // the paragraph, are all there is to go by.
    const std::string page =
        "<?xml version=\"1.0\"?><wml><card id=\"a\" title=\"" + c.text + "\"><p>" + c.text + "</p></card></wml>";
    const auto result = ConvertWmlPage(page, "res:/");
    EXPECT_EQ(result.PageCharset, c.charset) << c.name;
    // A legacy page is not recoded, whatever charset is found: the paragraph must come out with
    // the very bytes that went in.
    EXPECT_NE(result.html.find("<p>" + c.text + "</p>"), std::string::npos) << c.name << ": the bytes are kept";
  }
}

// The user's choice for a site stands in for the guess, and for nothing that the page or the
// response names.
TEST(ConvertWmlPage, TheChosenCharsetReplacesOnlyTheGuess) {
  // Each row is converted with "Big5" as the chosen charset, so a row that expects another name
  // shows that the choice was passed over.
  const struct {
    const char* name;
    std::string page;
    const char* declared;
    const char* charset;
  } cases[] = {
      {"undeclared", "<wml><card><p>\xA4\xA4\xA4\xE5</p></card></wml>", "", "Big5"},
      {"declared by the document", "<?xml version=\"1.0\" encoding=\"UTF-8\"?><wml><card><p>x</p></card></wml>", "",
       "UTF-8"},
      {"declared by the response", "<wml><card><p>x</p></card></wml>", "gb2312", "gb2312"},
  };
  for (const auto& c : cases) {
    // Designated initializers must follow the order in which the members are declared, and members
    // left out take their defaults. An empty declared_charset counts as no declaration, as the
    // first row shows.
    const auto result = ConvertWmlPage(
        c.page, ConversionOptions{.ExePathUrl = "res:/", .declared_charset = c.declared, .chosen_charset = "Big5"});
    EXPECT_EQ(result.PageCharset, c.charset) << c.name;
  }
}

TEST(ConvertWmlPage, ScriptFollowsOnlyPagesThatMentionCharset) {
  struct ScriptCase {
    const char* name;
    std::string input;
    bool has_script;
  };
  // The first row has no "charset" in its input; the word gets into the page with the inserted
  // meta, and that brings the script. The third row has no root, but the word in its own text is
  // enough.
  const std::vector<ScriptCase> cases = {
      {"page with a root gets the meta and the script", "<wml></wml>\r\n", true},
      {"no marker and no charset word", "<p>plain</p>", false},
      {"no marker but the word charset", "<p>charset</p>", true},
      {"empty document", "", false},
  };
  for (const auto& c : cases) {
    const std::string html = convert(c.input);
    const bool ends_with_script = html.ends_with(PageScript());
    EXPECT_EQ(ends_with_script, c.has_script) << c.name;
    // Where no script is due, nothing else may change either: the output equals the input, also
    // for the empty document.
    if (!c.has_script) {
      EXPECT_EQ(html, c.input) << c.name;
    }
  }
  // The script goes to the very end of the text, so the line end that followed the root stays
  // between "</html>" and the script.
  EXPECT_TRUE(convert("<wml></wml>\r\n").ends_with("</html>\r\n" + PageScript()));
}

TEST(ConvertWmlPage, Utf8PagesAreDecodedAndEncodedAgain) {
  const std::string page =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wml><card title=\"\xE9\xA6\x96\xE9\xA1\xB5\">"
      "<p>\xE4\xBD\xA0\xE5\xA5\xBD</p></card></wml>";
  const auto result = ConvertWmlPage(page, "res:/");
  EXPECT_EQ(result.PageCharset, "UTF-8");
  // PageTitleTag stays in GBK although the page itself goes out in UTF-8: the title is CA D7 D2 B3
  // here and E9 A6 96 E9 A1 B5 in the HTML below. Code that uses both must not treat them as one
  // encoding.
  EXPECT_EQ(result.PageTitleTag, "<title>\xCA\xD7\xD2\xB3</title>") << "the passes work on GBK text";
  EXPECT_NE(result.html.find("text/html;charset=UTF-8\" />"), std::string::npos);
  EXPECT_NE(result.html.find("<title>\xE9\xA6\x96\xE9\xA1\xB5</title>"), std::string::npos);
  EXPECT_NE(result.html.find("<p>\xE4\xBD\xA0\xE5\xA5\xBD</p>"), std::string::npos);
  EXPECT_TRUE(result.html.ends_with(PageScript())) << "the script is ASCII, the same in both encodings";

  // This time the charset comes from a meta element before the root, and its lower-case spelling
  // is carried into PageCharset and the new meta as it stands.
  const auto lower = ConvertWmlPage("<meta content=\"charset=utf-8\"/><wml>\xE4\xBD\xA0</wml>", "");
  EXPECT_EQ(lower.PageCharset, "utf-8");
  EXPECT_NE(lower.html.find("text/html;charset=utf-8\" />"), std::string::npos);
  EXPECT_NE(lower.html.find("\xE4\xBD\xA0</html>"), std::string::npos);
}

// Text from the document goes into the page byte for byte: "$" and "\" sequences in titles,
// timer URLs, labels and attributes never pull in groups or other parts of the page.
TEST(ConverterRobustness, DocumentTextIsInsertedLiterally) {
  // The page holds sequences that common replacement syntaxes expand: "$1" and "\1" for a group,
  // "$&" for the match, "$`" and "$'" for the text before and after it, and "$$" for a single "$".
  // They stand in a timer URL, a title, link texts, a go target and a field value, so each place
  // where document text is inserted is tried.
  const std::string page =
      "<wml><head></head><card ontimer=\"t.wml?$1\" title=\"A$&amp;\\1\">"
      "<anchor><prev/>Back $_ $`</anchor>"
      "<anchor>Pay $_ now $1 \\U1<go href=\"p.wml?x=$'\"><postfield name=\"n\" value=\"$$5\"/></go></anchor>"
      "</card></wml>";
  const std::string html = convert(page);
  EXPECT_NE(html.find("<title>A$&amp;\\1</title>"), std::string::npos);
  EXPECT_NE(html.find("content=\"2;url=t.wml?$1\" >"), std::string::npos);
  EXPECT_NE(html.find("history.go(-1);\">Back $_ $`</a>"), std::string::npos);
  EXPECT_NE(html.find("action=\"p.wml?x=$'\""), std::string::npos);
  EXPECT_NE(html.find("value=\"Pay $_ now $1 \\U1\"/></form>"), std::string::npos);
  EXPECT_NE(html.find("<input search=\"$$5\" title=\"postfield\" type=\"hidden\" name=\"n\" value=\"$$5\"/>"),
            std::string::npos)
      << "a WML \"$$\" stays \"$$\" for the page script to read";
  // Had "$_" been expanded to the whole input, the "<wml>" start tag, which the conversion turns
  // into "<html>", would show up here again.
  EXPECT_EQ(count(html, "<wml>"), 0u) << "nothing of the page was copied in twice";
}

// A UTF-8 page never turns empty: every character survives, as itself or as a reference.
TEST(ConverterRobustness, Utf8PagesNeverBecomeEmpty) {
  struct Utf8Case {
    const char* name;
    std::string body;
    // A sequence that breaks off gives one reference for all its bytes, not one for each. C4 E3 BA
    // C3 gives three: C4 lacks its continuation byte, E3 BA lacks its third byte, and C3 stands at
    // the end. C0 AF gives two, since C0 can never begin a character and AF is then on its own.
    std::string expected;
  };
  const std::vector<Utf8Case> cases = {
      {"four-byte character", "a\xF0\x9F\x98\x80z", "a&#x1F600;z"},
      {"characters GBK lacks", "\xC5\x82\xE0\xB8\x81", "&#x142;&#xE01;"},
      {"GBK bytes declared UTF-8", "\xC4\xE3\xBA\xC3", "&#xFFFD;&#xFFFD;&#xFFFD;"},
      {"cut off at the end", "ok\xE4\xBD", "ok&#xFFFD;"},
      {"lone continuation and invalid lead bytes", "\x80x\xFFy\xC0\xAF", "&#xFFFD;x&#xFFFD;y&#xFFFD;&#xFFFD;"},
      {"Cyrillic and Greek fit in GBK", "\xD0\x96\xCE\xA9", "\xD0\x96\xCE\xA9"},
  };
  for (const auto& c : cases) {
    // There is no card here, so the paragraph stays directly under the root and can be compared
    // together with its tags.
    const std::string page = "<?xml version=\"1.0\" encoding=\"utf-8\"?><wml><p>" + c.body + "</p></wml>";
    const std::string html = convert(page);
    EXPECT_NE(html.find("<p>" + c.expected + "</p>"), std::string::npos) << c.name << ": " << html;
  }
  const std::string with_bom = convert("\xEF\xBB\xBF<meta charset=utf-8/><wml>x</wml>");
  EXPECT_EQ(with_bom.find("\xEF\xBB\xBF"), std::string::npos) << "the byte-order mark is dropped";
  // The meta element from the document must be the very first thing in the output, so neither the
  // mark nor anything in its place may stand before it.
  EXPECT_TRUE(with_bom.starts_with("<meta charset=utf-8/><html>"));
}

// Malformed bytes of a UTF-8 page come out as "&#xFFFD;" wherever a pass moves them: into the
// title, a timer's form, a go anchor's form and its fields. A style base holding such a byte
// itself is not page text: it comes out as the replacement character, as it always did.
TEST(ConverterRobustness, MalformedBytesKeepTheirReferenceWhereverThePassesMoveThem) {
  // The go target "n.wml?p=\xFF" comes out twice, once as the action of the timer's form and once
  // in the onevent element that stays in the body. Both copies must carry the reference.
  const std::string page =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><wml><card id=\"a\" title=\"A\xFF"
      "B\">"
      "<onevent type=\"ontimer\">x\xFFy<go href=\"n.wml?p=\xFF\"><postfield name=\"v\" value=\"\xFF\"/></go></onevent>"
      "<timer value=\"5\"/><p><anchor>Go\xFF<go href=\"g\xFF.wml\"><postfield name=\"q\" "
      "value=\"\xFF\xFE\"/></go></anchor>"
      "</p></card></wml>";
  const std::vector<std::string> expected = {
      "<form  rol=\"wap_form\" rol1=\"transfer\" action=\"n.wml?p=&#xFFFD;\" ><input rol=\"postfield\" type=\"hidden\" "
      "name=\"v\" value=\"&#xFFFD;\"/>",
      "<title>A&#xFFFD;B</title>",
      "<body><onevent type=\"ontimer\">x&#xFFFD;y<go href=\"n.wml?p=&#xFFFD;\">",
      "action=\"g&#xFFFD;.wml\"",
      "name=\"q\" value=\"&#xFFFD;&#xFFFD;\"/>",
      "<input type=\"submit\" value=\"Go&#xFFFD;\"/></form></p></body></html>",
  };
  // The second base holds the same malformed byte as the page. The page's own bytes must still
  // come out as references, so the two sources may not be mixed up.
  for (const std::string_view style_base : {"res:/", "r\xFFs:/"}) {
    const auto result = ConvertWmlPage(page, style_base);
    // Each part is searched from the start of the page, so this checks that the parts are there,
    // not their order.
    for (const auto& part : expected)
      EXPECT_NE(result.html.find(part), std::string::npos) << part << "\n" << result.html;
    EXPECT_EQ(result.PageTitleTag, "<title>A&#xFFFD;B</title>");
    EXPECT_EQ(count(result.html, "\xFF"), 0u);
  }
  EXPECT_NE(ConvertWmlPage(page, "r\xFFs:/").html.find("<link href=\"r\xEF\xBF\xBDs:/style/main.css\""),
            std::string::npos);
}

// The text holds two later "?>". A removal that ran on to the last one would take the root, the
// card and most of the paragraph with it.
TEST(ConverterRobustness, DeclarationRemovalStopsAtItsOwnEnd) {
  const std::string html = convert("<?xml version=\"1.0\"?>\n<wml><card><p>a ?> b <?php x ?></p></card></wml>");
  EXPECT_TRUE(html.starts_with("\r\n<html>")) << html;
  EXPECT_NE(html.find("<p>a ?> b <?php x ?></p>"), std::string::npos) << html;
}

TEST(ConverterRobustness, GoAnchorsStayWithinTheirOwnAnchor) {
  struct AnchorCase {
    const char* name;
    std::string input;
    // These must occur in this order without overlapping, and text between two of them is not
    // checked.
    std::vector<std::string> expected_parts;
  };
  // The text before the go element becomes the value of the submit button. In the last row the
  // blank before the slash is kept, so two blanks stand before "style=" where the first row has
  // one.
  const std::vector<AnchorCase> cases = {
      {"self-closing go converts like an empty one and leaves the next anchor alone",
       "<anchor>One<go href=\"1.wml\"/></anchor> between <anchor>Two<go href=\"2.wml\"><postfield name=\"a\" "
       "value=\"b\"/></go></anchor>",
       {"<form   action=\"1.wml\" style=", "value=\"One\"/></form> between <form   action=\"2.wml\" style=",
        "name=\"a\" value=\"b\"/>\r\n<input type=\"submit\" value=\"Two\"/></form>"}},
      {"an anchor without go keeps its text and does not reach into the next",
       "<anchor>Refresh<refresh/></anchor> text <anchor>Go<go href=\"g\"></go></anchor>",
       {"<anchor>Refresh<refresh/></anchor> text <form   action=\"g\"", "value=\"Go\"/></form>"}},
      {"an unclosed go is left alone, the next anchor converts",
       "<anchor>A<go href=\"a\"></anchor><anchor>B<go href=\"b\"></go></anchor>",
       {"<anchor>A<go href=\"a\"></anchor><form   action=\"b\"", "value=\"B\"/></form>"}},
      {"an unclosed anchor start tag belongs to no form",
       "<anchor>x <anchor>Y<go href=\"y\"/></anchor>",
       {"<anchor>x <form   action=\"y\"", "value=\"Y\"/></form>"}},
      {"self-closing go with a blank before the slash",
       "<anchor>Z<go href=\"z\" /></anchor>",
       {"<form   action=\"z\"  style=", "value=\"Z\"/></form>"}},
  };
  for (const auto& c : cases) {
    const std::string html = convert("<wml>" + c.input + "</wml>");
    std::size_t at = 0;
    for (const auto& part : c.expected_parts) {
      const std::size_t found = html.find(part, at);
      // This has to end the test: npos plus the length of the part would wrap round to a small
      // offset, and the next search would start from a wrong place.
      ASSERT_NE(found, std::string::npos) << c.name << ": missing " << part << " in " << html;
      at = found + part.size();
    }
  }
}

// Conversions on many threads at once give exactly what they give one at a time.
TEST(ConverterRobustness, ConversionsMayRunOnManyThreadsAtOnce) {
  std::vector<std::string> pages;
  for (int i = 0; i < 8; ++i) {
    const std::string n = std::to_string(i);
    // Pages with an odd number are UTF-8 and those with an even number GB2312, so the path that
    // recodes and the one that does not run side by side.
    const std::string charset = i % 2 ? "utf-8" : "gb2312";
    pages.push_back("<?xml version=\"1.0\" encoding=\"" + charset + "\"?><wml><card title=\"T" + n + "\"><p><anchor>L" +
                    n + "<go href=\"" + n + ".wml\"/></anchor></p></card></wml>");
  }
  std::vector<ConversionResult> expected;
  // The reference results are made before the first thread starts, one page after the other.
  for (const auto& page : pages) expected.push_back(ConvertWmlPage(page, "res:/"));
  std::vector<std::thread> threads;
  // Each thread writes only to its own element, so the counters need no lock. A vector<bool> would
  // not do, since it may pack several flags into one byte.
  std::vector<int> mismatches(pages.size(), 0);
  for (std::size_t t = 0; t < pages.size(); ++t) {
    // t is captured by value because the loop goes on changing it while the thread runs. The
    // vectors are captured by reference and outlive the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 200; ++round) {
        const auto result = ConvertWmlPage(pages[t], "res:/");
        if (result.html != expected[t].html || result.PageCharset != expected[t].PageCharset ||
            result.PageTitleTag != expected[t].PageTitleTag) {
          ++mismatches[t];
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The counters are read only after all the joins, which make the writes of the threads visible
  // here.
  for (std::size_t t = 0; t < pages.size(); ++t) EXPECT_EQ(mismatches[t], 0) << "page " << t;
  // The threads are compared only with the converter's own results, so these two lines check that
  // the results were right in the first place.
  EXPECT_EQ(expected[1].PageCharset, "utf-8");
  EXPECT_EQ(expected[2].PageTitleTag, "<title>T2</title>");
}

// The two calls differ only in the second option. The page has a timer, an onevent, a go anchor
// with a field and a prev anchor, so that many of the rewriting steps have something to match
// under both settings.
TEST(ConvertWmlPage, JitAndInterpreterAgree) {
  const std::string page =
      "<?xml version=\"1.0\"?><wml><card id=\"a\" title=\"T\" ontimer=\"x\"><timer value=\"5\"/>"
      "<onevent type=\"ontimer\"><go href=\"n.wml\"/></onevent><anchor>G<go href=\"g\"><postfield name=\"a\" "
      "value=\"$(a)\"/></go></anchor><anchor><prev/>B</anchor></card></wml>";
  EXPECT_EQ(ConvertWmlPage(page, ConversionOptions{"/", true}).html,
            ConvertWmlPage(page, ConversionOptions{"/", false}).html);
}

}  // namespace
}  // namespace lanyou::conversion
