// ConvertCards and RefreshTag: card tags become body tags, the first converted card gives the
// page its title, and the WML root becomes the HTML root. Start with ConvertCards.
#include "conversion/converter_rules.h"
#include "conversion/passes.h"

namespace lanyou::conversion {

std::string RefreshTag(std::string_view url) {
  std::string tag(kRefreshPrefix);
  tag += url;
  tag += "\" >";
  return tag;
}

std::string ConvertCards(Conversion& conversion, std::string document) {
  const ConverterRules& r = rules();
  text::Matcher& matcher = conversion.matcher;
  std::string text = std::move(document);
  // A card whose title is its last attribute wins; only when there is none anywhere does a card
  // whose title is followed by more attributes count.
  const text::Regex* chosen = &r.card_title_last;
  auto card = matcher.first(*chosen, text);
  if (!card) {
    chosen = &r.card_title_then_more;
    card = matcher.first(*chosen, text);
  }
  if (card) {
    conversion.PageTitleTag = "<title>" + std::string(card->group(1)) + "</title>";
    // Every converted card tag becomes the same text, made from the first one's timer.
    std::string body = "<body>";
    if (auto timer = matcher.first(r.card_ontimer, card->group(0))) body += RefreshTag(timer->group(1));
    text = matcher.replace_all(*chosen, std::move(text), body, card->begin());
  }
  text = matcher.replace_all(r.card_end, std::move(text), "</body>");
  text = matcher.replace_all(r.wml_start, std::move(text), "<html>");
  return matcher.replace_all(r.wml_end, std::move(text), "</html>");
}

}  // namespace lanyou::conversion
