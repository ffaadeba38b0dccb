// What the lint says about a deck: one message per fault, with a stable identifier, a severity
// and the place in the source where the fault starts. Start with Message.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::lint {

enum class Severity { error, warning };

// "error" or "warning", as the lint prints it.
std::string_view severity_name(Severity severity);

// One fault of a deck. line and column count from 1; columns count characters (code points of
// the deck decoded to UTF-8, a tab being one), as libxml2 counts them in its own messages. id is
// the rule's stable name (unknown-element, deck-size, ...), text says what is wrong in English.
struct Message {
  int line = 0;
  int column = 0;
  Severity severity = Severity::error;
  std::string id;
  std::string text;

  friend bool operator==(const Message&, const Message&) = default;
};

}  // namespace lanyou::lint
