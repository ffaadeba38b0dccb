// Reading a served page apart: the converted page, then the deck element.
// Start with carried_deck.
#include "tests/filter/served_page.h"

namespace lanyou::filter::http_tests {
namespace {

// The deck element and the end tag before it that closes a template the converted page left open.
constexpr std::string_view kAppendedStart = "</template><script type=\"application/x-lanyou-wml-deck\"";

std::string base64_decoded(std::string_view text) {
  constexpr std::string_view kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const std::size_t value = kDigits.find(c);
    if (value == std::string_view::npos) continue;
    bits = bits << 6 | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  return out;
}

}  // namespace

std::string_view converted_part(std::string_view body) { return body.substr(0, body.find(kAppendedStart)); }

std::optional<std::string> carried_deck(std::string_view body) {
  const std::size_t start = body.find(kAppendedStart);
  if (start == std::string_view::npos) return std::nullopt;
  // A long deck continues in parts of the same type, each right after the one before.
  constexpr std::string_view kNextPart = "</script><script type=\"application/x-lanyou-wml-deck\">";
  std::size_t content = body.find('>', start + kAppendedStart.size()) + 1;
  std::string base64;
  for (;;) {
    const std::size_t end = body.find("</script>", content);
    if (end == std::string_view::npos) return std::nullopt;
    base64 += body.substr(content, end - content);
    if (body.substr(end, kNextPart.size()) != kNextPart) break;
    content = end + kNextPart.size();
  }
  return base64_decoded(base64);
}

}  // namespace lanyou::filter::http_tests
