// DetectCharset and the two ends of the UTF-8 path: decoding a UTF-8 page into the GBK working
// text and encoding the result back. Start with DetectCharset.
#include "conversion/charset.h"

#include "conversion/converter_rules.h"
#include "conversion/passes.h"
#include "conversion/text_ops.h"
#include "text/codepage.h"

namespace lanyou::conversion {

bool names_utf8(std::string_view charset) { return ascii_upper(charset) == "UTF-8"; }

std::string decode_utf8_page(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Every character survives: what GBK lacks is kept as a character reference, and malformed
  // bytes become U+FFFD, so a page never turns empty.
  return text::utf8_to_gbk(text, text::Unmappable::character_reference);
}

std::string encode_utf8_page(std::string_view text) { return text::gbk_to_utf8(text); }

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
  text = matcher.replace_all(r.line_breaks, std::move(text), "\r\n");
  if (!found) conversion.PageCharset = "gb2312";
  if (names_utf8(conversion.PageCharset)) text = decode_utf8_page(text);
  return text;
}

}  // namespace lanyou::conversion
