// The link and source commands of the page menu tab_pop. The commands themselves are TForm1
// members (gethref, N2Click, N3Click, N11Click in page_menu.cpp); this header holds what they share.
#pragma once

#include <optional>
#include <string>

namespace lanyou::shell {

// Reads the page's source in the page: the markup inside the root element of an HTML document,
// behind a marker that tells it apart from a page without one.
extern const char* const kPageSourceScript;

// The source window's text from the answer of kPageSourceScript: the markup followed by one
// CR LF, or empty when the page holds no HTML document or the script failed.
std::string page_source_from_script(const std::optional<std::string>& answer);

}  // namespace lanyou::shell
