// Table tests of each converter pass on its own: input bytes in, expected bytes out, including
// the quirks that pages rely on. Start with the table of the pass you are changing.
#include "conversion/converter_rules.h"
#include "conversion/passes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanyou::conversion {
namespace {

// Shared by the tables whose pass only maps text to text. The name is printed when a case fails,
// so it should say which quirk the row pins. Input and expected are raw bytes, with Chinese text
// written as GBK escapes.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// The head fragment that a timer-free page receives: one empty line pair.
const std::string kEmptyFragment = "\r\n\r\n";

// Each row gets a fresh Conversion because DetectCharset answers in two places: the charset goes
// into conversion.PageCharset and the rewritten text is the return value. Both are checked, since
// a page can be named correctly and still be re-encoded wrongly.
TEST(DetectCharset, FindsTheNameAndNormalisesLineBreaks) {
  struct CharsetCase {
    const char* name;
    std::string input;
    std::string charset;
    std::string text;
    // Defaults to empty so that rows without a response header can leave it out.
    std::string declared = "";  // the response's charset parameter
  };
  // Text recognised as UTF-8 comes back in GBK, so E4 BD A0 turns into C4 E3, while GBK and big5
  // bytes pass unchanged. The name is taken from the document first, then from the response, then
  // from the bytes, and ends at gb2312. Some odd names are pinned on purpose: in charset="utf-8"
  // the quote stops the name before its first character, and an encoding followed by
  // standalone="yes" yields everything up to the last quote.
  const std::vector<CharsetCase> cases = {
      {"xml declaration names UTF-8", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<wml/>", "UTF-8",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<wml/>"},
      {"meta names utf-8 in lower case",
       "<meta http-equiv=\"Content-Type\" content=\"text/vnd.wap.wml; charset=utf-8\"/>\xE4\xBD\xA0", "utf-8",
       "<meta http-equiv=\"Content-Type\" content=\"text/vnd.wap.wml; charset=utf-8\"/>\xC4\xE3"},
      {"nothing named: gb2312, bytes untouched", "<wml>\xC4\xE3</wml>", "gb2312", "<wml>\xC4\xE3</wml>"},
      {"nothing named, valid UTF-8 with Chinese: UTF-8", "<wml>\xE4\xBD\xA0</wml>", "UTF-8", "<wml>\xC4\xE3</wml>"},
      {"nothing named, GBK bytes that happen to include a valid UTF-8 pair", "<wml>\xC4\xE3\xC3\xA9</wml>", "gb2312",
       "<wml>\xC4\xE3\xC3\xA9</wml>"},
      {"nothing named, the response declares UTF-8", "<wml>\xE4\xBD\xA0</wml>", "UTF-8", "<wml>\xC4\xE3</wml>",
       "UTF-8"},
      {"nothing named, the response declares big5", "<wml>\xA7\x41</wml>", "big5", "<wml>\xA7\x41</wml>", "big5"},
      {"the document's own name wins over the response's", "<?xml version=\"1.0\" encoding=\"gb2312\"?><wml/>",
       "gb2312", "<?xml version=\"1.0\" encoding=\"gb2312\"?><wml/>", "UTF-8"},
      {"empty document", "", "gb2312", ""},
      {"quoted meta value counts as found but empty", "<meta charset=\"utf-8\"/>", "", "<meta charset=\"utf-8\"/>"},
      {"quoted meta value, charset element supplies the name", "<meta charset=\"utf-8\"/><charset>big5</charset>x",
       "big5", "<meta charset=\"utf-8\"/>x"},
      {"encoding followed by more attributes", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>",
       "UTF-8\" standalone=\"yes", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"},
      {"meta wins over charset element, element removed anyway",
       "<meta content=\"text/vnd.wap.wml;charset=iso-8859-1\"/><charset>utf-8</charset><CHARSET>x</CHARSET>",
       "iso-8859-1", "<meta content=\"text/vnd.wap.wml;charset=iso-8859-1\"/>"},
      {"charset element alone", "<charset>Big5</charset><wml/>", "Big5", "<wml/>"},
      {"mixed line breaks become single CR LF pairs", "a\r\rb\n\n\nc\r\nd\n\r\ne", "gb2312", "a\r\nb\r\nc\r\nd\r\ne"},
      {"meta charset on a later line than the tag is not seen", "<meta content=\"x\"\ncharset=utf-8/>", "gb2312",
       "<meta content=\"x\"\r\ncharset=utf-8/>"},
  };
  for (const auto& c : cases) {
    Conversion conversion;
    // Must be set before the call, because the pass reads it as the fallback for a document that
    // names no charset.
    conversion.declared_charset = c.declared;
    const std::string text = DetectCharset(conversion, c.input);
    EXPECT_EQ(conversion.PageCharset, c.charset) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
}

TEST(InsertIntoHead, PlacesThePieceAtTheFirstMarker) {
  // The rows fix the order of preference as well as the place. A plain head tag wins over an html
  // tag that stands before it, the piece goes after head or html but before body, and a closing
  // quote and bracket serve when none of these is found. Without a marker the text comes back
  // unchanged and the fragment is lost.
  const std::vector<Case> cases = {
      {"after head", "<html><head><meta/></head><body>", "<html><head>\r\nF\r\n<meta/></head><body>"},
      {"after html in capitals", "<HTML><body>", "<HTML>\r\nF\r\n<body>"},
      {"before body", "<p/><Body>x", "<p/>\r\nF\r\n<Body>x"},
      {"a head tag with attributes is no marker: after the first quote-bracket", "<head lang=\"zh\"><p>",
       "<head lang=\"zh\">\r\nF\r\n<p>"},
      {"no marker at all", "<p>text</p>", "<p>text</p>"},
      {"empty text", "", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(InsertIntoHead("F", c.input), c.expected) << c.name;
  // The fragment is wrapped in a CR LF on each side, so an empty one still leaves two of them.
  EXPECT_EQ(InsertIntoHead("", "<head>"), "<head>" + kEmptyFragment) << "an empty fragment still inserts a line pair";
}

// Placing several fragments at once gives the page that placing them one after another gives,
// also when a fragment itself holds a marker (a card title may say "<html>" or "<body>").
TEST(InsertIntoHead, SeveralFragmentsLandAsOneAfterAnother) {
  // Between them the pages reach each kind of marker, plus a page with none and an empty one,
  // where nothing may be inserted.
  const std::vector<std::string> pages = {
      "<html><head></head><body>", "<HTML><body>", "<p/><Body>x", "<p a=\"1\">x", "<p>no marker</p>", ""};
  // Each set needs exactly three entries, because the call below indexes 0 to 2. The sets that
  // hold a marker are the hard ones: after "<head>" goes into "<HTML><body>", the next fragment
  // belongs behind that new head tag and no longer directly behind the html tag.
  const std::vector<std::vector<std::string_view>> fragment_sets = {
      {"A", "B", "C"}, {"A", "<head>", "C"}, {"<Body>", "B", "C"}, {"<html>", "<body>", "C"}, {"A\">", "", "<HEAD>"}};
  for (const auto& page : pages) {
    for (const auto& fragments : fragment_sets) {
      std::string one_by_one = page;
      // Feeding each result into the next call gives the reference order. After a head or html tag
      // the later fragment lands in front of the earlier one, giving C, B, A, while before a body
      // tag they keep the order A, B, C.
      for (std::string_view fragment : fragments) one_by_one = InsertIntoHead(fragment, one_by_one);
      EXPECT_EQ(InsertIntoHead({fragments[0], fragments[1], fragments[2]}, page), one_by_one)
          << page << " with " << fragments[0] << fragments[1] << fragments[2];
    }
  }
}

TEST(ConvertCards, TurnsTitledCardsIntoBodies) {
  struct CardCase {
    const char* name;
    std::string input;
    std::string expected;
    // Compared with conversion.PageTitleTag, which stays empty when no card was converted.
    std::string title_tag;
  };
  const std::string refresh_a = RefreshTag("a.wml");
  // A card whose title is its last attribute is preferred. Only when no card has that form is a
  // title followed by other attributes accepted, which is why card "One" stays as it is beside
  // card "Two" but converts alone. Closing tags are replaced regardless, so an unconverted card
  // still ends in a body tag. Timer and title both come from the first converted card, even when
  // the second one names b.wml.
  const std::vector<CardCase> cases = {
      {"id then quoted title", "<wml><card id=\"i\" title=\"\xCA\xD7\xD2\xB3\"><p/></card></wml>",
       "<html><body><p/></body></html>", "<title>\xCA\xD7\xD2\xB3</title>"},
      {"ontimer and title last", "<card ontimer=\"a.wml\" title=\"T\">", "<body>" + refresh_a, "<title>T</title>"},
      {"only the card with the title last converts",
       "<card title=\"One\" id=\"1\">x</card><card id=\"2\" title=\"Two\">y</card>",
       "<card title=\"One\" id=\"1\">x</body><body>y</body>", "<title>Two</title>"},
      {"title followed by more attributes when no card ends with its title", "<card title=\"One\" id=\"1\">x</card>",
       "<body>x</body>", "<title>One</title>"},
      {"every converted card takes the first card's timer",
       "<card ontimer=\"a.wml\" title=\"A\"></card><card ontimer=\"b.wml\" title=\"B\"></card>",
       "<body>" + refresh_a + "</body><body>" + refresh_a + "</body>", "<title>A</title>"},
      {"no title: card unconverted", "<card id=\"x\"><p/></card>", "<card id=\"x\"><p/></body>", ""},
      {"root in capitals converts, root with attributes does not", "<WML></WML><wml xml:lang=\"zh\"></wml>",
       "<html></html><wml xml:lang=\"zh\"></html>", ""},
      {"ONTIMER in capitals gives no refresh on a converted card", "<card ONTIMER=\"a.wml\" title=\"T\">", "<body>",
       "<title>T</title>"},
  };
  for (const auto& c : cases) {
    Conversion conversion;
    EXPECT_EQ(ConvertCards(conversion, c.input), c.expected) << c.name;
    EXPECT_EQ(conversion.PageTitleTag, c.title_tag) << c.name;
  }
}

TEST(ConvertTimers, MakesARefreshOrATransferForm) {
  const std::string head = "<head>";
  // Builds the page as InsertIntoHead would leave it: the fragment between two CR LF pairs
  // straight after the head tag, then the remaining text.
  auto with_fragment = [&](const std::string& fragment, const std::string& rest) {
    return head + "\r\n" + fragment + "\r\n" + rest;
  };
  // The timer value of 30 must not show up in the result, as the refresh always waits 2 seconds.
  const std::string timer_go_event = "<onevent type=\"ontimer\"><go href=\"next.wml\"/></onevent><timer value=\"30\"/>";
  const std::string timer_form_event =
      "<onevent type=\"ontimer\"><go href=\"login.wml\" method=\"post\"><postfield name=\"a\" value=\"1\"/></go>"
      "</onevent><timer value=\"10\"/>";
  // The trailing paragraph shows that only the event is cut out and the text behind it survives.
  const std::string forward_event = "<onevent type=\"onenterforward\"><go href=\"in.wml\"/></onevent><p>x</p>";
  // Compared byte for byte, so the double blanks and the blank before the closing bracket are part
  // of the expected output.
  const std::string transfer_form =
      "<form  rol=\"wap_form\" rol1=\"transfer\" action=\"login.wml\" method=\"post\" >"
      "<input rol=\"postfield\" type=\"hidden\" name=\"a\" value=\"1\"/>"
      "<input type=\"submit\"  value=\">>>\xC7\xEB\xB5\xE3\xBB\xF7\xBC\xCC\xD0\xF8>>>\" /></form>";
  // The two routes treat their source differently. With a timer element the event stays in the
  // page text and only the head gains a fragment. Without one, the event or the handler attributes
  // are removed once read, and the blank in front of a removed attribute remains, as in "<card ><p
  // >".
  const std::vector<Case> cases = {
      {"timer with an ontimer event holding a self-closing go (timer value ignored)", head + timer_go_event,
       with_fragment(RefreshTag("next.wml"), timer_go_event)},
      {"timer with an ontimer event holding postfields", head + timer_form_event,
       with_fragment(transfer_form, timer_form_event)},
      {"no timer: onenterforward event becomes the refresh and leaves", head + forward_event,
       with_fragment(RefreshTag("in.wml"), "<p>x</p>")},
      {"no timer: the first handler attribute wins, all leave",
       head + "<card onenterforward=\"one.wml\"><p ontimer='two.wml'>",
       with_fragment(RefreshTag("one.wml"), "<card ><p >")},
      {"a WML variable in the refresh URL stays as written", head + "<card ontimer=\"go.wml?id=$(id)\">",
       with_fragment(RefreshTag("go.wml?id=$(id)"), "<card >")},
      {"nothing to convert still inserts an empty line pair", head + "<p/>", head + kEmptyFragment + "<p/>"},
  };
  for (const auto& c : cases) {
    Conversion conversion;
    EXPECT_EQ(ConvertTimers(conversion, c.input), c.expected) << c.name;
  }
  // The rows above build their expectation with RefreshTag itself, so they would not notice a
  // change in its text. This line pins the exact tag, including the delay of 2 and the blank
  // before the bracket.
  EXPECT_EQ(RefreshTag("u"), "<meta http-equiv=\"refresh\" content=\"2;url=u\" >");
}

TEST(StripDeclarations, RemovesDeclarationsAndBlankTargets) {
  // The removed part of a quoted target ends at _blank, without the closing quote. From
  // target="_blank"> the characters "> are therefore left over, and the expected text keeps that
  // stray quote.
  const std::vector<Case> cases = {
      {"declaration goes, its line break and the doctype stay",
       "<?xml version=\"1.0\"?>\r\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\">\r\n<wml>",
       "\r\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\">\r\n<wml>"},
      {"quoted target leaves its closing quote behind", "<a href=\"x\" target=\"_blank\">", "<a href=\"x\" \">"},
      {"unquoted target leaves whole", "<a href=\"x\" target=_blank>", "<a href=\"x\" >"},
      {"blanks around the equals sign, any letter case", "<a TARGET = '_BLANK'>", "<a '>"},
  };
  for (const auto& c : cases) {
    Conversion conversion;
    EXPECT_EQ(StripDeclarations(conversion, c.input), c.expected) << c.name;
  }
}

TEST(ConvertBackAnchors, MakeHistoryLinksWithTheFirstLabel) {
  const std::string link = "<a href=\"javascript:history.go(-1);\">";
  // Only text after the prev element counts as a label. The label is read once, from the first
  // match, and used for each replacement, so the anchor labelled Two also shows One.
  const std::vector<Case> cases = {
      {"prev first, label after", "<anchor><prev/>Back</anchor>", link + "Back</a>"},
      {"label before prev is dropped", "<anchor>Back<prev/></anchor>", link + "</a>"},
      {"every back anchor takes the first label", "<anchor><prev/>One</anchor>|<anchor><prev/>Two</anchor>",
       link + "One</a>|" + link + "One</a>"},
      {"an anchor with attributes is no candidate", "<anchor title=\"t\"><prev/>B</anchor>",
       "<anchor title=\"t\"><prev/>B</anchor>"},
  };
  for (const auto& c : cases) {
    Conversion conversion;
    EXPECT_EQ(ConvertBackAnchors(conversion, c.input), c.expected) << c.name;
  }
}

TEST(ConvertGoAnchors, MakeInlineForms) {
  // Assembles the expected form from the same constants the pass uses. The rows thus check
  // attributes, fields and label, but a change to the constants themselves passes unnoticed here.
  auto form = [](const std::string& attributes, const std::string& fields, const std::string& label) {
    return std::string(kFormStart) + attributes + std::string(kFormAttributes) + fields + std::string(kSubmitStart) +
           label + std::string(kSubmitEnd);
  };
  const std::string plain_field = "<input title=\"postfield\" type=\"hidden\" name=\"t\" value=\"all\"/>\r\n";
  // A postfield is carried over only with a non-empty value and a self-closing slash, and setvar
  // is dropped. A value with a variable also gets a search attribute holding the unresolved text.
  // That attribute is added by replacing the word input, so the name myINPUT is rewritten too and
  // becomes myinput search="$x" inside its own quotes. Label parts are trimmed before they are
  // joined, which turns " Go " and " on " into Goon.
  const std::vector<Case> cases = {
      {"text, URL, a postfield with a variable and one without",
       "<p><anchor> Search <go href=\"s.wml?x=1\"><postfield name=\"q\" value=\"$(q)\"/>"
       "<postfield name=\"t\" value=\"all\"/></go></anchor></p>",
       "<p>" +
           form(" action=\"s.wml?x=1\"",
                "<input search=\"$(q)\" title=\"postfield\" type=\"hidden\" name=\"q\" value=\"$(q)\"/>\r\n" +
                    plain_field,
                "Search") +
           "</p>"},
      {"two consecutive anchors", "<anchor>A<go href=\"a\"></go></anchor><anchor>B<go href=\"b\"></go></anchor>",
       form(" action=\"a\"", "", "A") + form(" action=\"b\"", "", "B")},
      {"text before and after the go joins trimmed", "<anchor> Go <go href=\"a\"></go> on </anchor>",
       form(" action=\"a\"", "", "Goon")},
      {"empty value and missing slash are not carried",
       "<anchor>A<go href=\"a\"><postfield name=\"e\" value=\"\"/><postfield name=\"s\" value=\"1\">"
       "<setvar name=\"v\" value=\"1\"/></go></anchor>",
       form(" action=\"a\"", "", "A")},
      {"a name holding INPUT gets the search text too",
       "<anchor>A<go href=\"a\"><postfield name=\"myINPUT\" value=\"$x\"/></go></anchor>",
       form(
           " action=\"a\"",
           "<input search=\"$x\" title=\"postfield\" type=\"hidden\" name=\"myinput search=\"$x\"\" value=\"$x\"/>\r\n",
           "A")},
      {"method kept, HREF in any case becomes action",
       "<anchor>P<go HREF=\"p.wml\" method=\"post\"><postfield name=\"t\" value=\"all\"/></go></anchor>",
       form(" action=\"p.wml\" method=\"post\"", plain_field, "P")},
  };
  for (const auto& c : cases) {
    Conversion conversion;
    EXPECT_EQ(ConvertGoAnchors(conversion, c.input), c.expected) << c.name;
  }
}

}  // namespace
}  // namespace lanyou::conversion
