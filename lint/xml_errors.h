// Whether a deck is well-formed XML, as libxml2 reads it. Start with well_formedness_errors.
#pragma once

#include "lint/lint_message.h"

#include <string_view>
#include <vector>

namespace lanyou::lint {

struct XmlReading {
  bool well_formed = true;
  std::vector<Message> errors;
};

// libxml2's errors on the UTF-8 text of a deck, each at the line and column libxml2 gives:
// not-well-formed for the faults of XML, unknown-entity for a reference to an entity that a deck
// with a DOCTYPE leaves to its external DTD when no WML DTD declares it (nbsp and shy they all
// declare). Nothing is loaded from the network or from files (no external DTD, no external
// entity).
XmlReading read_xml(std::string_view utf8_text);

}  // namespace lanyou::lint
