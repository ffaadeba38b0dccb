// How the tests of deck recovery look at a deck: as libxml2 reads it with recovery off, which is
// how the page's own XML parser reads the deck element. Start with as_libxml2_reads_it.
#pragma once

#include <optional>
#include <string>

namespace lanyou::deck {

// The root element as libxml2 writes it after reading the text with recovery off, CDATA sections
// as text and the declared encoding ignored (the text is UTF-8 by now), so two spellings of one
// tree give the same text; nothing when the text is not a well-formed document, namespaces
// included.
std::optional<std::string> as_libxml2_reads_it(const std::string& xml);

}  // namespace lanyou::deck
