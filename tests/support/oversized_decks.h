// WML decks far larger than any real site serves, as an attacker would write them: a select of
// tens of thousands of options, a huge variable shown many times, a deck of a hundred thousand
// cards, and decks that send each other away as they are entered. The runtime tests check how
// they show, the runtime benchmark how fast. Start with deck_with_options.
#pragma once

#include <cstddef>
#include <string>

namespace lanyou::test_support {

// One card "Options" holding a select named "s" of `count` options, "Option 1" to "Option N"
// with values "v1" to "vN", then a link "End" to a second card. A multiple select has every
// option chosen by its value attribute ("v1;v2;...;vN").
std::string deck_with_options(int count, bool multiple);

// One card that sets the variable "big" to `bytes` letters as it is entered and shows it
// `references` times, then a link "Next" to a second card that shows "Second card".
std::string deck_with_big_variable(std::size_t bytes, int references);

// One card whose paragraph holds `count` bold words "x", then a link "End" to a second card.
std::string deck_with_elements(int count);

// `count` cards "k0" to "kN-1", each titled with its number and showing "Card I" and a link
// "next" to the following card. A hundred thousand of them stay below the filtering proxy's
// limit on the WML it converts.
std::string deck_with_cards(int count);

// A deck whose one card, titled `title`, goes on to `address` as soon as it is entered, and
// otherwise shows `title` and a link "Home" to `home`.
std::string deck_leaving_for(const std::string& title, const std::string& address, const std::string& home);

}  // namespace lanyou::test_support
