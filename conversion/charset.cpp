// DetectCharset and the two ends of the UTF-8 path: decoding a UTF-8 page into the GBK working
// text and encoding the result back. Start with DetectCharset.
#include "conversion/charset.h"

#include "conversion/converter_rules.h"
#include "conversion/legacy_charset.h"
#include "conversion/passes.h"
#include "conversion/text_ops.h"
#include "text/codepage.h"

#include <algorithm>

namespace lanyou::conversion {

bool names_utf8(std::string_view charset) { return ascii_upper(charset) == "UTF-8"; }

std::string decode_utf8_page(std::string_view text, bool mark_replacements) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Every character survives: what GBK lacks is kept as a character reference, and malformed
  // bytes become U+FFFD, so a page never turns empty.
  return text::utf8_to_gbk(
      text, mark_replacements ? text::Unmappable::reference_or_mark : text::Unmappable::character_reference,
      working_room(text.size()));
}

std::string encode_utf8_page(std::string_view text, std::string_view ending, bool mark_replacements) {
  const auto marks =
      mark_replacements ? text::ReplacementMarks::as_reference : text::ReplacementMarks::as_replacement_character;
  std::string out = text::gbk_to_utf8(text, marks, ending.size());
  out += ending;
  return out;
}

namespace {

// True for text that holds non-ASCII characters and is well-formed UTF-8 throughout: GBK text,
// whose two-byte characters rarely form valid UTF-8 sequences, fails this.
bool is_non_ascii_utf8(std::string_view text) {
  const bool non_ascii =
      std::any_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return non_ascii && text::is_valid_utf8(text);
}

// The charset of a page whose document names none: the response's, else the one the user chose
// for the site, else UTF-8, XML's own default, when the bytes fit it, else GB2312, which Chinese
// WAP sites send without saying so, unless the bytes cannot be GBK and fit a legacy charset of
// another script (legacy_charset).
std::string undeclared_charset(std::string_view declared_charset, std::string_view chosen_charset,
                               std::string_view text) {
  if (!declared_charset.empty()) return std::string(declared_charset);
  if (!chosen_charset.empty()) return std::string(chosen_charset);
  if (is_non_ascii_utf8(text)) return "UTF-8";
  return legacy_charset(text);
}

}  // namespace

std::string DetectCharset(Conversion& conversion, std::string document) {
  const ConverterRules& r = rules();
  text::Matcher& matcher = conversion.matcher;
  conversion.PageCharset.clear();
  bool found = false;
  if (auto meta = matcher.first(r.meta_charset, document)) {
    conversion.PageCharset = meta->group(1);
    found = true;
  } else if (auto declaration = matcher.first(r.xml_encoding, document)) {
    conversion.PageCharset = declaration->group(1);
    found = true;
  }
  std::string text = std::move(document);
  if (auto element = matcher.first(r.charset_element, text)) {
    if (conversion.PageCharset.empty()) {
      conversion.PageCharset = element->group(1);
      found = true;
    }
    text = matcher.replace_all(r.charset_element, std::move(text), "", element->begin());
  }
  text = fold_line_breaks(std::move(text));
  if (!found) conversion.PageCharset = undeclared_charset(conversion.declared_charset, conversion.chosen_charset, text);
  if (names_utf8(conversion.PageCharset)) text = decode_utf8_page(text, conversion.mark_replacements);
  return text;
}

}  // namespace lanyou::conversion
