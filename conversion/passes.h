// The passes that ConvertWmlPage runs, in the order it runs them, and the per-call state they
// share. Start with Conversion; each pass takes the whole document and returns the new one
// (the same string, moved, when it has nothing to change).
#pragma once

#include "text/regex.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace lanyou::conversion {

// The room a page's working text keeps beyond its own size, so that the head fragments and the
// replacements of the passes make it grow in place instead of moving it to fresh memory.
constexpr std::size_t working_room(std::size_t size) { return size / 16 + 1024; }

// The state of one conversion. Each call of ConvertWmlPage has its own.
struct Conversion {
  explicit Conversion(bool use_jit = true) : matcher(use_jit) {}

  text::Matcher matcher;
  // The charset parameter of the response's Content-Type, when the page came with one. It names
  // the page's charset when the document itself names none.
  std::string declared_charset;
  // The user's choice for the site, standing in for the guess (ConversionOptions).
  std::string chosen_charset;
  // Whether the working text of a UTF-8 page holds U+FFFD as text::kReplacementMark. Only when
  // no text the converter inserts holds that byte itself, as a style base could.
  bool mark_replacements = true;
  // Set by DetectCharset, read by the later steps.
  std::string PageCharset;
  // Set by ConvertCards when it converts a card.
  std::string PageTitleTag;
};

// Finds the page's character set, drops charset elements, folds every run of line breaks into
// one CR LF, and decodes a UTF-8 page into GBK. A page that names no charset takes the
// response's declared one; without that, it is UTF-8 when its bytes are valid UTF-8 holding
// some non-ASCII text, and GB2312 otherwise.
std::string DetectCharset(Conversion& conversion, std::string document);
// Card tags with a title become "<body>", the root becomes "<html>"; sets PageTitleTag.
std::string ConvertCards(Conversion& conversion, std::string document);
// Puts CR LF + fragment + CR LF into the head of the page: after "<head>", else after "<html>",
// else before "<body>", else after the first '">'; with none of them the page stays as it is.
std::string InsertIntoHead(std::string_view fragment, std::string document);
// Several fragments, placed exactly as that many InsertIntoHead calls in turn would place them,
// with the page searched and copied once.
std::string InsertIntoHead(std::initializer_list<std::string_view> fragments, std::string document);
// Removes XML declarations and every target="_blank".
std::string StripDeclarations(Conversion& conversion, std::string document);
// Turns timers and their handlers into a refresh tag or an auto-submit form in the head.
std::string ConvertTimers(Conversion& conversion, std::string document);
// The meta refresh tag to url, always after two seconds.
std::string RefreshTag(std::string_view url);
// Anchors holding a prev task become links back in history.
std::string ConvertBackAnchors(Conversion& conversion, std::string document);
// Anchors holding a go task become inline forms submitted through ruzozadav_submit.
std::string ConvertGoAnchors(Conversion& conversion, std::string document);

}  // namespace lanyou::conversion
