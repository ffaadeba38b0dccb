// The WML converter's entry point: one WML document in, one HTML document out, by a fixed
// sequence of pattern passes. Start with ConvertWmlPage; the passes are in passes.h.
#pragma once

#include <string>
#include <string_view>

namespace lanyou::conversion {

// What one conversion produced.
struct ConversionResult {
  // The HTML page: UTF-8 when PageCharset names UTF-8, otherwise in the document's own bytes,
  // with the converter's own texts in GBK.
  std::string html;
  // The character-set name found in the document, as the document wrote it; when it named none,
  // the declared charset of the options, else "UTF-8" for valid UTF-8 with non-ASCII text, else
  // "gb2312"; possibly empty. Tells the caller how to label the bytes of `html`.
  std::string PageCharset;
  // "<title>...</title>" from the first converted card, or empty.
  std::string PageTitleTag;
};

struct ConversionOptions {
  // The URL prefix, ending in "/", of the folder that holds style/main.css.
  std::string_view ExePathUrl;
  // False runs every pattern in PCRE2's interpreter instead of its JIT (for comparing the two).
  bool use_jit = true;
  // The charset parameter of the response's Content-Type, or empty. It counts only when the
  // document names no charset itself.
  std::string_view declared_charset = {};
  // The charset the user chose for the page's site, or empty. It stands in for the guess made
  // for a page that names no charset, and for nothing the document or the response names.
  std::string_view chosen_charset = {};
};

// Converts one WML document. Never fails: every input yields a page (possibly empty). Each call
// keeps its state to itself, so any number of threads may convert at once.
ConversionResult ConvertWmlPage(std::string_view document, const ConversionOptions& options);
ConversionResult ConvertWmlPage(std::string_view document, std::string_view exe_path_url);

// The two pieces of script that converted pages carry outside the page script, as the passes
// write them: the submit handler of every form made from a go anchor, and the address of every
// back link. The filter's content security policy allows exactly these, by their hashes.
inline constexpr std::string_view kFormSubmitHandler = "return ruzozadav_submit(this);";
inline constexpr std::string_view kBackLinkAddress = "javascript:history.go(-1);";

// The page script that every converted page ends with: it defines ruzozadav_submit, which the
// forms made from WML go anchors call when they are submitted.
std::string_view PageScriptText();
// "<script>" + PageScriptText() + "</script>".
const std::string& PageScript();

}  // namespace lanyou::conversion
