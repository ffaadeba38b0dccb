// The deck inspector's command: F12 or Ctrl+Shift+I opens it for the tab in front, or brings the
// one already open for that tab to the front. Each tab has its own; it follows its tab and closes
// with it.
#include "shell/fmMain.h"

#include "inspector/inspector_window.h"

namespace lanyou::shell {

void TForm1::open_inspector() {
  TTabSheetEx* sheet = active_page();
  if (!sheet) return;
  if (!sheet->Inspector) {
    sheet->Inspector = std::make_unique<inspector::InspectorWindow>(
        *sheet->Browser, [this](const std::string& url) -> std::optional<filter::WmlExchange> {
          return filter_ ? filter_->exchanges().last_for(url) : std::nullopt;
        });
  }
  sheet->Inspector->present();
}

}  // namespace lanyou::shell
