#include "bench/runtime/generated_decks.h"

namespace lanyou::bench {

namespace {

constexpr const char* kProlog =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
    "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">\n"
    "<wml>\n";

// The back key ("\u8fd4\u56de") every card of a deck shares, and on the reading page a key to the
// site's home ("\u9996\u9875").
constexpr const char* kBackKey = "<do type=\"prev\" label=\"\u8fd4\u56de\"><prev/></do>\n";
constexpr const char* kHomeKey =
    "<do type=\"options\" name=\"home\" label=\"\u9996\u9875\"><go href=\"/index.wml\"/></do>\n";

// One sentence of a story, 39 characters.
constexpr const char* kSentence =
    "\u591c\u8272\u6e10\u6df1\uff0c\u57ce\u91cc\u7684\u706f\u4e00\u76cf\u4e00\u76cf\u4eae\u4e86\u8d77\u6765\uff0c"
    "\u4ed6\u7ad9\u5728\u6865\u5934\u671b\u7740\u8fdc\u5904\u7684\u5c71\uff0c\u5fc3\u91cc\u60f3\u7740\u660e\u5929"
    "\u7684\u8def\u3002";

// The search box at the top of the reading page: a text input and a select of where to search.
constexpr const char* kSearch =
    "<p>\u5173\u952e\u8bcd: <input name=\"q\" maxlength=\"20\"/>\n"
    "<select name=\"area\"><option value=\"all\">\u5168\u90e8</option><option value=\"book\">\u5c0f\u8bf4</option>"
    "<option value=\"news\">\u65b0\u95fb</option><option value=\"bbs\">\u8bba\u575b</option></select>\n"
    "<anchor>\u641c\u7d22<go href=\"/search.wml\" method=\"post\"><postfield name=\"q\" value=\"$(q)\"/>"
    "<postfield name=\"area\" value=\"$(area)\"/></go></anchor></p>\n";

// The page jump at the end: a number input, its softkey and two links.
constexpr const char* kJump =
    "<do type=\"accept\" label=\"\u8df3\u5230\"><go href=\"/chapter.wml?page=$(page)\"/></do>\n"
    "<p>\u8df3\u5230 <input name=\"page\" format=\"*N\" value=\"1\" size=\"3\"/> \u9875<br/>\n"
    "<a href=\"#more\">\u4e0b\u4e00\u9875</a> <a href=\"/index.wml\">\u76ee\u5f55</a></p>\n";

}  // namespace

GeneratedDeck reading_deck(std::size_t bytes) {
  GeneratedDeck deck;
  // The search's anchor and the jump's two links, beside each paragraph's note.
  deck.first = {.id = "main", .links = 3, .inputs = 2, .selects = 1, .softkeys = 3};
  std::string& wml = deck.wml;
  wml = kProlog;
  wml += std::string("<template>\n") + kBackKey + kHomeKey + "</template>\n";
  wml += "<card id=\"main\" title=\"\u5c9a\u67da\u4e66\u57ce\">\n";
  wml += kSearch;
  const std::string rest =
      std::string(kJump) +
      "</card>\n<card id=\"more\" title=\"\u66f4\u591a\"><p>\u66f4\u591a <a href=\"#main\">\u8fd4\u56de</a></p>"
      "</card>\n</wml>\n";
  for (int n = 1; n == 1 || wml.size() + rest.size() < bytes; ++n) {
    const std::string number = std::to_string(n);
    // "Chapter n" heading.
    if (n % 10 == 1) wml += "<p align=\"center\"><b>\u7b2c" + std::to_string(n / 10 + 1) + "\u7ae0</b></p>\n";
    wml += std::string("<p>") + kSentence + kSentence + " (" + number + ") <a href=\"/note.wml?id=" + number +
           "\">\u6ce8\u91ca" + number + "</a></p>\n";
    ++deck.first.links;
  }
  wml += rest;
  return deck;
}

GeneratedDeck small_cards_deck(int count) {
  GeneratedDeck deck;
  deck.first = {.id = "c0", .links = 2, .inputs = 0, .selects = 0, .softkeys = 2};
  std::string& wml = deck.wml;
  wml = kProlog;
  wml += std::string("<template>\n") + kBackKey + "</template>\n";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    const std::string next = "#c" + std::to_string((i + 1) % count);
    // "Card n of the deck." and a "next page" key and link.
    wml += "<card id=\"c" + n + "\" title=\"\u7b2c" + n + "\u9875\">\n";
    wml += "<do type=\"accept\" label=\"\u4e0b\u4e00\u9875\"><go href=\"" + next + "\"/></do>\n";
    wml += "<p>\u8fd9\u662f\u7b2c" + n + "\u5f20\u5361\u7247\u3002<br/><a href=\"" + next +
           "\">\u4e0b\u4e00\u9875</a> <a href=\"/index.wml\">\u9996\u9875</a></p>\n</card>\n";
  }
  wml += "</wml>\n";
  return deck;
}

}  // namespace lanyou::bench
