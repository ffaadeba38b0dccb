// ConvertWmlPage runs the passes in their fixed order and InsertIntoHead places the head
// fragments. Start with ConvertWmlPage; each pass lives in the file named after its subject.
#include "conversion/wml_converter.h"

#include "conversion/charset.h"
#include "conversion/page_script_text.h"
#include "conversion/passes.h"

#include <algorithm>

namespace lanyou::conversion {
namespace {

// The first position of `upper_word` (upper-case ASCII) in the text, ASCII letters compared
// without case.
std::size_t find_ignoring_case(std::string_view text, std::string_view upper_word) {
  auto same = [](char a, char b) { return (a >= 'a' && a <= 'z' ? a - 'a' + 'A' : a) == b; };
  const auto found = std::search(text.begin(), text.end(), upper_word.begin(), upper_word.end(), same);
  return found == text.end() ? std::string_view::npos : static_cast<std::size_t>(found - text.begin());
}

std::string content_type_meta(std::string_view charset) {
  return "<meta http-equiv=\"content-type\" content=\"text/html;charset=" + std::string(charset) + "\" />";
}

std::string style_link(std::string_view exe_path_url) {
  return "<link href=\"" + std::string(exe_path_url) + "style/main.css\"  rel=\"stylesheet\" type=\"text/css\"/>";
}

}  // namespace

std::string_view PageScriptText() { return kPageScriptText; }

const std::string& PageScript() {
  static const std::string script = "<script>" + std::string(PageScriptText()) + "</script>";
  return script;
}

std::string InsertIntoHead(std::string_view fragment, std::string document) {
  std::size_t at = std::string_view::npos;
  if (std::size_t head = find_ignoring_case(document, "<HEAD>"); head != std::string_view::npos) {
    at = head + 6;
  } else if (std::size_t html = find_ignoring_case(document, "<HTML>"); html != std::string_view::npos) {
    at = html + 6;
  } else if (std::size_t body = find_ignoring_case(document, "<BODY>"); body != std::string_view::npos) {
    at = body;
  } else if (std::size_t quote = document.find("\">"); quote != std::string_view::npos) {
    at = quote + 2;
  }
  if (at == std::string_view::npos) return document;
  document.insert(at, "\r\n" + std::string(fragment) + "\r\n");
  return document;
}

ConversionResult ConvertWmlPage(std::string_view document, const ConversionOptions& options) {
  Conversion conversion(options.use_jit);
  conversion.declared_charset = options.declared_charset;
  std::string text = DetectCharset(conversion, std::string(document));
  text = ConvertCards(conversion, std::move(text));
  // Each fragment goes right after the same marker, so in the page they stand in reverse order.
  text = InsertIntoHead(content_type_meta(conversion.PageCharset), std::move(text));
  text = InsertIntoHead(conversion.PageTitleTag, std::move(text));
  text = InsertIntoHead(style_link(options.ExePathUrl), std::move(text));
  text = StripDeclarations(conversion, std::move(text));
  text = ConvertTimers(conversion, std::move(text));
  text = ConvertBackAnchors(conversion, std::move(text));
  text = ConvertGoAnchors(conversion, std::move(text));
  if (text.find("charset") != std::string::npos) text += PageScript();
  if (names_utf8(conversion.PageCharset)) text = encode_utf8_page(text);
  return ConversionResult{std::move(text), std::move(conversion.PageCharset), std::move(conversion.PageTitleTag)};
}

ConversionResult ConvertWmlPage(std::string_view document, std::string_view exe_path_url) {
  return ConvertWmlPage(document, ConversionOptions{exe_path_url});
}

}  // namespace lanyou::conversion
