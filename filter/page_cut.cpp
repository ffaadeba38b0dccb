// A scan of the converted page's markup for the last place before the bound where a cut leaves
// every tag, value, comment and raw-text element whole.
#include "filter/page_cut.h"

#include <array>
#include <string_view>

#include "text/ascii_text.h"

namespace lanyou::filter {

namespace {

// Elements whose text is no markup: a "<" in them starts no tag.
constexpr std::array<std::string_view, 4> kRawTextElements = {"script", "style", "title", "textarea"};

// "内容过多，其余部分未显示。" as character references, so it reads in any page charset.
constexpr std::string_view kCutLine =
    "<p class=\"wml-cut\">&#20869;&#23481;&#36807;&#22810;&#65292;&#20854;&#20313;&#37096;&#20998;"
    "&#26410;&#26174;&#31034;&#12290;</p>";

// The raw-text element whose start tag begins at `at` ("<script ..."), or empty.
std::string_view raw_text_element_at(std::string_view page, std::size_t at) {
  for (std::string_view name : kRawTextElements) {
    const std::size_t end = at + 1 + name.size();
    if (end <= page.size() && text::starts_with_ignoring_ascii_case(page.substr(at + 1), name) &&
        (end == page.size() || page[end] == '>' || page[end] == ' ' || page[end] == '\t' || page[end] == '\n' ||
         page[end] == '\r' || page[end] == '/')) {
      return name;
    }
  }
  return {};
}

// Where the text of a raw-text element `name` that starts at `from` ends: its end tag's "<".
std::size_t raw_text_end(std::string_view page, std::size_t from, std::string_view name) {
  for (std::size_t at = page.find("</", from); at != std::string_view::npos; at = page.find("</", at + 2)) {
    if (text::starts_with_ignoring_ascii_case(page.substr(at + 2), name)) return at;
  }
  return page.size();
}

}  // namespace

bool cut_converted_page(std::string& page, std::size_t most) {
  if (page.size() <= most) return false;
  const std::string_view markup = page;
  // Every value `at` takes at the loop's top is a place between tags.
  std::size_t last_safe = 0;
  std::size_t at = 0;
  while (at < markup.size() && at <= most) {
    last_safe = at;
    if (markup[at] != '<') {
      ++at;
      continue;
    }
    if (markup.substr(at, 4) == "<!--") {
      const std::size_t end = markup.find("-->", at + 4);
      at = end == std::string_view::npos ? markup.size() : end + 3;
      continue;
    }
    const std::string_view raw = raw_text_element_at(markup, at);
    // The tag itself, quoted values included.
    char quote = '\0';
    std::size_t i = at + 1;
    for (; i < markup.size(); ++i) {
      const char c = markup[i];
      if (quote) {
        if (c == quote) quote = '\0';
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    at = i < markup.size() ? i + 1 : markup.size();
    if (!raw.empty()) {
      // The element's text and its end tag go with it.
      const std::size_t end_tag = raw_text_end(markup, at, raw);
      const std::size_t end = end_tag == markup.size() ? std::string_view::npos : markup.find('>', end_tag);
      at = end == std::string_view::npos ? markup.size() : end + 1;
    }
  }
  if (at <= most) last_safe = at;
  page.resize(last_safe);
  page += kCutLine;
  return true;
}

}  // namespace lanyou::filter
