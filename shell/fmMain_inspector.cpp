// The deck inspector's command: F12 or Ctrl+Shift+I opens it for the tab in front, or brings the
// one already open for that tab to the front. Each tab has its own; it follows its tab and closes
// with it.
#include "shell/fmMain.h"

#include "inspector/inspector_window.h"
#include "web/local_decks.h"

namespace lanyou::shell {

void TForm1::open_inspector() {
  TTabSheetEx* sheet = active_page();
  if (!sheet) return;
  if (!sheet->Inspector) {
    sheet->Inspector = std::make_unique<inspector::InspectorWindow>(
        *sheet->Browser, [this](const std::string& url) { return deck_exchange(url); },
        [this] { return filter_ ? filter_->gateway_trace().entries() : std::vector<wsp::TracedPdu>{}; });
  }
  sheet->Inspector->present();
}

std::optional<filter::WmlExchange> TForm1::deck_exchange(const std::string& url) const {
  // A deck read from disk is kept under its "file:" address, whatever escapes its local-deck
  // address carries.
  if (const auto file = web::local_deck_file(url)) return local_exchanges_->last_for("file://" + file->string());
  return filter_ ? filter_->exchanges().last_for(url) : std::nullopt;
}

}  // namespace lanyou::shell
