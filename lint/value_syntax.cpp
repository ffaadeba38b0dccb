/*
 * Checks the small languages inside attribute values and text: variable names, "$" references and
 * input format masks. The functions report nothing themselves; they return faults whose offsets
 * count bytes from the start of the string given, and the caller adds its own place in the source.
 * References yield a list, since scanning goes on after most faults, while a mask yields at most
 * its first fault. An empty string has no fault as text or as a mask, but is not a variable name.
 */
#include "lint/value_syntax.h"

#include "text/ascii_text.h"

namespace lanyou::lint {
namespace {

constexpr bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
constexpr bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }
constexpr bool is_format_code(char c) { return std::string_view("AaNnXxMm").find(c) != std::string_view::npos; }

bool is_conversion(std::string_view conversion) {
  for (std::string_view known : {"escape", "noesc", "unesc", "e", "n", "u"}) {
    if (text::equals_ignoring_ascii_case(conversion, known)) return true;
  }
  return false;
}

// The fault of the parenthesised reference body (between "$(" and ")"), if any; offset relative to body.
std::optional<SyntaxFault> parenthesised_fault(std::string_view body) {
  // Without a colon substr takes the whole body as the name. The name is judged first, so a
  // reference with both parts wrong gives one fault, at the name.
  const std::size_t colon = body.find(':');
  const std::string_view name = body.substr(0, colon);
  if (!is_variable_name(name)) {
    return SyntaxFault{
        0, "\"" + std::string(name) + "\" is not a variable name (a letter or _, then letters, digits or _)"};
  }
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string_view conversion = body.substr(colon + 1);
  if (is_conversion(conversion)) return std::nullopt;
  // For "x:foo" the colon is at 1, so the fault is at 2, the first byte of the conversion.
  return SyntaxFault{colon + 1, "\"" + std::string(conversion) +
                                    "\" is not a conversion of a variable (escape, noesc, unesc, or e, n, u)"};
}

}  // namespace

bool is_variable_name(std::string_view name) {
  if (name.empty() || !is_name_start(name.front())) return false;
  for (char c : name) {
    if (!is_name_char(c)) return false;
  }
  return true;
}

std::vector<SyntaxFault> variable_reference_faults(std::string_view text) {
  std::vector<SyntaxFault> faults;
  std::size_t i = text.find('$');
  while (i != std::string_view::npos) {
    // A "$" at the very end gets a null character here, which matches no branch but the last and
    // so counts as a fault.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    std::size_t after = i + 1;
    if (next == '$') {
      // Both signs are consumed, so the second is not taken for the start of a reference: "$$x" is
      // a dollar sign and an x.
      after = i + 2;
    } else if (next == '(') {
      const std::size_t close = text.find(')', i + 2);
      if (close == std::string_view::npos) {
        faults.push_back({i, "\"$(\" starts a variable reference that no \")\" ends"});
        // With no ")" left, there is no telling where the reference ends, so the scan stops with
        // the faults found so far.
        break;
      }
      if (auto fault = parenthesised_fault(text.substr(i + 2, close - i - 2))) {
        // Moves the offset from the body to the text: in "cost $5 $(a:b)" the reference starts at
        // 8 and its fault is at 2 in the body, so it is reported at 12, the "b".
        fault->offset += i + 2;
        faults.push_back(std::move(*fault));
      }
      after = close + 1;
    } else if (is_name_start(next)) {
      while (after < text.size() && is_name_char(text[after])) ++after;
    } else {
      faults.push_back({i, "a \"$\" that starts no variable reference (write \"$$\" for a dollar sign)"});
    }
    i = text.find('$', after);
  }
  return faults;
}

std::optional<SyntaxFault> format_mask_fault(std::string_view mask) {
  for (std::size_t i = 0; i < mask.size(); ++i) {
    const char c = mask[i];
    if (is_format_code(c)) continue;
    if (c == '\\') {
      if (i + 1 >= mask.size()) return SyntaxFault{i, "\"\\\" at the end of the format escapes no character"};
      // Steps over the escaped character, which may be anything, even a digit or "*".
      ++i;
      continue;
    }
    const bool counted = c >= '1' && c <= '9';
    if (c == '*' || counted) {
      if (i + 1 >= mask.size() || !is_format_code(mask[i + 1])) {
        return SyntaxFault{i, std::string("\"") + c + "\" must be followed by a format code (A a N n X x M m)"};
      }
      // A count or "*" covers the rest of the input, so its code must be the last character.
      // "NNN\-4N" passes, with "4" at 5 of 7 bytes; "4NN" fails at 0.
      if (i + 2 != mask.size()) {
        return SyntaxFault{i, std::string("\"") + c + mask[i + 1] + "\" may only end the format"};
      }
      return std::nullopt;
    }
    // c is one byte; beyond ASCII it is just part of a UTF-8 character, and quoting it alone would
    // put invalid text in the message.
    const std::string shown =
        static_cast<unsigned char>(c) < 0x80 ? std::string("\"") + c + "\"" : "a letter outside ASCII";
    return SyntaxFault{i, shown + " is not a format code (A a N n X x M m, *f, nf or \\c)"};
  }
  return std::nullopt;
}

}  // namespace lanyou::lint
