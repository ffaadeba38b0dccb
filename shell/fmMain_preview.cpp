// "设备预览": the page in front, shown in every user-agent preset at once in a window of its own.
#include "shell/fmMain.h"

namespace lanyou::shell {

void TForm1::show_preview() {
  TTabSheetEx* sheet = active_page();
  if (!sheet || sheet->Browser->state().uri.empty()) return;
  if (!preview_) {
    preview_ = std::make_unique<PreviewWindow>(*web_context_);
    preview_->set_transient_for(*this);
  }
  preview_->show_deck(sheet->Browser->state().uri);
}

}  // namespace lanyou::shell
