// The page menu's link and source commands: open the link in a new tab, copy its address, show
// the page source. Start with gethref, the address every link command works from.
#include "shell/page_menu.h"

#include "shell/fmMain.h"
#include "shell/sourceview.h"

#include <gtkmm/clipboard.h>

namespace lanyou::shell {
namespace {

constexpr std::string_view kHtmlMarker = "html:";

}  // namespace

const char* const kPageSourceScript =
    "(function () {"
    "  var root = document.documentElement;"
    "  return (document instanceof HTMLDocument && root) ? 'html:' + root.innerHTML : 'none:';"
    "})()";

std::string page_source_from_script(const std::optional<std::string>& answer) {
  if (!answer || !answer->starts_with(kHtmlMarker)) return {};
  return answer->substr(kHtmlMarker.size()) + "\r\n";
}

std::string TForm1::gethref() const {
  // The engine's hit test at the point where the menu opened: a link is found from anything
  // inside it (bold text, an image), and an image outside any link gives its own address.
  return popup_hit_.link_uri.empty() ? popup_hit_.image_uri : popup_hit_.link_uri;
}

void TForm1::N2Click() {
  const std::string address = gethref();
  if (!address.empty()) OpenTab(address);
}

void TForm1::N3Click() {
  // Also without a link: the clipboard then holds an empty text and its earlier content is gone.
  Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text(gethref());
}

void TForm1::N11Click() {
  TTabSheetEx* page = active_page();
  if (page == nullptr) return;
  // The engine answers asynchronously; the window shows once the source is there.
  page->Browser->evaluate_javascript(kPageSourceScript, [this](std::optional<std::string> answer) {
    PageSourceText = page_source_from_script(answer);
    TForm2 source_window(PageSourceText);
    source_window.execute(*this);
  });
}

}  // namespace lanyou::shell
