// The deck's first card written ahead as HTML, so that the page runtime shows it without reading
// the deck first. Start with ready_card_element.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::runtime {

// A template element holding the runtime's screen with the deck's first card in it, as
// buildScreen makes it and renderCurrent fills it (wml_runtime_*.js) while no variable the card
// refers to is set: the card's title (its references left out) in data-wml-title, the deck's
// number of cards in data-wml-cards, the names of the variables the shown card refers to,
// separated by spaces, in data-wml-vars, and data-wml-timer when the card has a timer. The
// runtime puts that screen in the page instead of building it when none of those variables is
// set, attaches to its links, images and softkeys what they do, starts its timer, and reads the
// deck only when the user or a task first needs it.
//
// Empty when the runtime must draw the card itself: the deck is over 16 KiB or not plain
// well-formed XML with a `wml` root (a DOCTYPE, an entity of its own, a CDATA section or a
// processing instruction included); its template has an entering event; its head has an access
// element; or the card has an entering event, new context, a choice, a table or a fieldset, text
// that shows a variable one of its fields sets, a link that is not to an http, https or relative
// address, an access key outside ASCII, a paragraph or preformatted text in a paragraph, a link
// in a link, or a link or softkey where the card does not show it. The text is pure ASCII: other
// characters are written as character references.
std::string ready_card_element(std::string_view deck_xml_utf8);

}  // namespace lanyou::runtime
