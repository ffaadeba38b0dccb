// What the filtering proxy's tests read out of a served page: the part the converter wrote and
// the deck carried for the page runtime. Start with carried_deck.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanyou::filter::http_tests {

// The part of a served page that the converter wrote: everything before the deck element.
std::string_view converted_part(std::string_view body);

// The deck that the served page carries for the page runtime, decoded from its base64; nothing
// when the page has no deck element.
std::optional<std::string> carried_deck(std::string_view body);

}  // namespace lanyou::filter::http_tests
