// ConvertWmlPage runs the passes in their fixed order and InsertIntoHead places the head
// fragments. Start with ConvertWmlPage; each pass lives in the file named after its subject.
#include "conversion/wml_converter.h"

#include "conversion/charset.h"
#include "conversion/page_script_text.h"
#include "conversion/passes.h"

#include "text/ascii_text.h"
#include "text/codepage.h"

#include <algorithm>
#include <utility>

namespace lanyou::conversion {
namespace {

// The places a head fragment may go, best first: after "<head>", after "<html>", before
// "<body>", after the first '">'.
enum class HeadMarker { head, html, body, quote, none };

// The best marker no worse than `worst` in the text, and the position where a fragment goes for
// it. The tags are found in one walk from '<' to '<' at the speed of memchr, their letters
// compared without case, rather than by folding the page byte by byte once for each tag.
std::pair<HeadMarker, std::size_t> head_position(std::string_view text, HeadMarker worst = HeadMarker::quote) {
  constexpr std::string_view kTags[] = {"<HEAD>", "<HTML>", "<BODY>"};
  std::size_t first[3] = {std::string_view::npos, std::string_view::npos, std::string_view::npos};
  const int tags = std::min(static_cast<int>(worst) + 1, 3);
  for (std::size_t at = text.find('<'); at != std::string_view::npos && first[0] == std::string_view::npos;
       at = text.find('<', at + 1)) {
    // Most tags of a page are none of the three: their second letter tells at once.
    const char second = at + 1 < text.size() ? text::ascii_upper(text[at + 1]) : '\0';
    if (second != 'H' && second != 'B') continue;
    const std::string_view candidate = text.substr(at, 6);
    for (int tag = 0; tag < tags; ++tag) {
      if (first[tag] == std::string_view::npos && text::equals_ignoring_ascii_case(candidate, kTags[tag]))
        first[tag] = at;
    }
  }
  if (first[0] != std::string_view::npos) return {HeadMarker::head, first[0] + 6};
  if (first[1] != std::string_view::npos) return {HeadMarker::html, first[1] + 6};
  if (first[2] != std::string_view::npos) return {HeadMarker::body, first[2]};
  if (worst != HeadMarker::quote) return {HeadMarker::none, 0};
  if (std::size_t at = text.find("\">"); at != std::string_view::npos) return {HeadMarker::quote, at + 2};
  return {HeadMarker::none, 0};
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
  return InsertIntoHead({fragment}, std::move(document));
}

// All fragments land in one block at the place the first one takes: the page is searched and
// copied once. A later fragment goes where a search of the page as it then stands would put it:
// after the same marker (so before the block) or before the same "<body>" (so after the block),
// unless a marker inside the block itself wins, as a title may hold "<html>".
std::string InsertIntoHead(std::initializer_list<std::string_view> fragments, std::string document) {
  const auto [marker, at] = head_position(document);
  if (marker == HeadMarker::none || fragments.size() == 0) return document;
  std::string block;
  for (std::string_view fragment : fragments) {
    // The marker the first fragment followed stands before the block, so only a better one
    // inside the block can win; a "<body>" the first fragment went before stands after it, so
    // one inside the block wins too.
    std::size_t offset = marker == HeadMarker::body ? block.size() : 0;
    const auto worst = marker == HeadMarker::body ? marker : static_cast<HeadMarker>(static_cast<int>(marker) - 1);
    if (marker != HeadMarker::head) {
      if (const auto inside = head_position(block, worst); inside.first != HeadMarker::none) offset = inside.second;
    }
    block.insert(offset, "\r\n" + std::string(fragment) + "\r\n");
  }
  document.insert(at, block);
  return document;
}

ConversionResult ConvertWmlPage(std::string_view document, const ConversionOptions& options) {
  Conversion conversion(options.use_jit);
  conversion.declared_charset = options.declared_charset;
  conversion.chosen_charset = options.chosen_charset;
  conversion.mark_replacements = options.ExePathUrl.find(text::kReplacementMark) == std::string_view::npos;
  std::string working;
  working.reserve(document.size() + working_room(document.size()));
  working.assign(document);
  std::string text = DetectCharset(conversion, std::move(working));
  text = ConvertCards(conversion, std::move(text));
  // Each fragment goes right after the same marker, so in the page they stand in reverse order.
  text = InsertIntoHead(
      {content_type_meta(conversion.PageCharset), conversion.PageTitleTag, style_link(options.ExePathUrl)},
      std::move(text));
  text = StripDeclarations(conversion, std::move(text));
  text = ConvertTimers(conversion, std::move(text));
  text = ConvertBackAnchors(conversion, std::move(text));
  text = ConvertGoAnchors(conversion, std::move(text));
  // The page script is ASCII, the same in GBK and UTF-8, so it is appended after the page is
  // encoded rather than encoded again with every page.
  const std::string_view script = text.find("charset") != std::string::npos ? std::string_view(PageScript()) : "";
  if (names_utf8(conversion.PageCharset)) {
    text = encode_utf8_page(text, script, conversion.mark_replacements);
    if (conversion.mark_replacements) conversion.PageTitleTag = text::expand_replacement_marks(conversion.PageTitleTag);
  } else {
    text += script;
  }
  return ConversionResult{std::move(text), std::move(conversion.PageCharset), std::move(conversion.PageTitleTag)};
}

ConversionResult ConvertWmlPage(std::string_view document, std::string_view exe_path_url) {
  return ConvertWmlPage(document, ConversionOptions{exe_path_url});
}

}  // namespace lanyou::conversion
