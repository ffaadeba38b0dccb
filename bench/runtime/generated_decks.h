// Decks made up for the runtime's first-render benchmark, shaped like the corpus's: a reading
// page of typical content grown to a given size, and decks of many small cards. Each comes with
// what its first card shows, so that the benchmark can tell the runtime really drew it. Start
// with reading_deck.
#pragma once

#include <cstddef>
#include <string>

namespace lanyou::bench {

// What the runtime shows of a deck's first card, counted in the page: the card's id, the
// links, text inputs, selects and softkeys on the screen.
struct FirstCard {
  std::string id;
  int links = 0;
  int inputs = 0;
  int selects = 0;
  int softkeys = 0;
};

struct GeneratedDeck {
  std::string wml;
  FirstCard first;
};

// A chapter of a reading site as its WAP pages had it (UTF-8, mostly Chinese text): a template
// with two softkeys, then one card with a search box and a select, paragraphs of text each with
// a link to a note, a heading every tenth paragraph, a page jump with an input, two links and
// its own softkey at the end, and a second card the links lead to. As many paragraphs as make
// the deck at least `bytes` long, and at least one; at 1 MB the card still holds fewer elements
// than the runtime shows of one card.
GeneratedDeck reading_deck(std::size_t bytes);

// `count` small cards, each with a short paragraph, a link to the next card and one home, and a
// softkey of its own for the next card beside the template's back key; the first is shown.
GeneratedDeck small_cards_deck(int count);

}  // namespace lanyou::bench
