// The tab page: its widgets and the lifetime of its browser.
// Start with place(); the destructor's order matters (handlers first, then the browser).
#include "shell/browser_tab.h"

namespace lanyou::shell {

TTabSheetEx::TTabSheetEx() : page_(Gtk::ORIENTATION_VERTICAL) {
  label_.set_text(kLoadingCaption);
  label_box_.set_visible_window(false);
  label_box_.add(label_);
  label_box_.get_style_context()->add_class("tab-caption");
  label_box_.show_all();
  page_.show();
}

TTabSheetEx::~TTabSheetEx() {
  for (auto& connection : wiring_) connection.disconnect();
  Browser.reset();
}

void TTabSheetEx::place(std::unique_ptr<web::WebView> browser) {
  Browser = std::move(browser);
  page_.pack_start(Browser->widget(), Gtk::PACK_EXPAND_WIDGET);
}

}  // namespace lanyou::shell
