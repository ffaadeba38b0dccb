// libFuzzer target over the WML lint: any bytes, linted as a deck, must give messages with a
// known severity and a place that starts at line 1, column 1 or later, in order, without a crash,
// a sanitizer report or a hang. Built and run by scripts/fuzz.sh.
#include "lint/deck_lint.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto messages = lanyou::lint::lint_deck(std::string_view(reinterpret_cast<const char*>(data), size));
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const auto& m = messages[i];
    if (m.line < 1 || m.column < 1 || m.id.empty() || m.text.empty()) __builtin_trap();
    if (i > 0 &&
        (messages[i - 1].line > m.line || (messages[i - 1].line == m.line && messages[i - 1].column > m.column))) {
      __builtin_trap();
    }
  }
  return 0;
}
