// The oversized decks, written out once each with their room made in advance.
#include "tests/support/oversized_decks.h"

namespace lanyou::test_support {

// One loop builds the option elements and the list of their values together, so the two cannot
// disagree. A count of 0 leaves an empty select.
std::string deck_with_options(int count, bool multiple) {
  std::string values;
  std::string options;
  for (int i = 1; i <= count; ++i) {
    const std::string n = std::to_string(i);
    // The separator goes in front of every value but the first, so a count of 3 gives "v1;v2;v3"
    // with no stray ';' at the end.
    if (i > 1) values += ';';
    values += "v" + n;
    options += "<option value=\"v" + n + "\">Option " + n + "</option>";
  }
  const std::string chosen = multiple ? " multiple=\"true\" value=\"" + values + "\"" : "";
  return "<wml><card id=\"c\" title=\"Options\"><p><select name=\"s\"" + chosen + ">" + options +
         "</select><a href=\"#end\">End</a></p></card><card id=\"end\"><p>The end</p></card></wml>";
}

// The letters stand in the deck once and each reference adds just 8 characters, so the size
// appears on display: 1000 bytes shown 50 times make 50,000 letters from 400 characters of
// references.
std::string deck_with_big_variable(std::size_t bytes, int references) {
  std::string shown;
  for (int i = 0; i < references; ++i) shown += "[$(big)]";
  return "<wml><card id=\"c\" title=\"Big\"><onevent type=\"onenterforward\"><refresh><setvar name=\"big\" value=\"" +
         std::string(bytes, 'A') + "\"/></refresh></onevent><p>" + shown +
         " <a href=\"#next\">Next</a></p></card><card id=\"next\"><p>Second card</p></card></wml>";
}

std::string deck_with_elements(int count) {
  std::string words;
  for (int i = 0; i < count; ++i) words += "<b>x</b>";
  return "<wml><card id=\"c\"><p>" + words +
         "<a href=\"#end\">End</a></p></card><card id=\"end\"><p>The end</p></card></wml>";
}

std::string deck_with_cards(int count) {
  std::string deck = "<wml>";
  for (int i = 0; i < count; ++i) {
    const std::string n = std::to_string(i);
    // Ids count from 0 and each link names i + 1: with a count of 3, k0 leads to k1, k1 to k2.
    deck += "<card id=\"k" + n + "\" title=\"" + n + "\"><p>Card " + n + " <a href=\"#k" + std::to_string(i + 1) +
            "\">next</a></p></card>";
  }
  return deck + "</wml>";
}

// The arguments go in unescaped, so callers pass text already fit for a quoted attribute, an
// ampersand as &amp;.
std::string deck_leaving_for(const std::string& title, const std::string& address, const std::string& home) {
  return "<wml><card title=\"" + title + "\" onenterforward=\"" + address + "\"><p>" + title + " <a href=\"" + home +
         "\">Home</a></p></card></wml>";
}

}  // namespace lanyou::test_support
