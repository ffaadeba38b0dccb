// The small commands of desktop browsers' keys and of the menus that follow the window's own
// (书签, 工具, the page menu's encodings). Each is the handler of one action (fmMain_actions.cpp).
#include "shell/fmMain.h"

#include <algorithm>
#include <array>

namespace lanyou::shell {
namespace {

// Zoom steps, as browsers offer them.
constexpr std::array kZoomLevels = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

}  // namespace

void TForm1::new_tab_with_address_focus() {
  // The box is emptied for the new page before it takes the focus, so what the user types
  // from then on is the user's own, whatever the page reports later.
  OpenTab("about:blank");
  if (TTabSheetEx* sheet = active_page()) show_address(*sheet, "");
  focus_address();
}

void TForm1::focus_address() {
  Gtk::Entry* entry = IEAddress1.get_entry();
  entry->grab_focus();
  entry->select_region(0, -1);
}

void TForm1::reload_bypassing_cache() {
  if (TTabSheetEx* sheet = active_page()) sheet->Browser->reload_bypassing_cache();
}

void TForm1::stop_or_close_find() {
  if (FindBar1.get_visible()) {
    FindBar1.close();
    return;
  }
  BtnStopClick();
}

void TForm1::select_tab(int index) {
  // Chosen by the user, as a click on the tab would be: the change event synchronises.
  if (index < 0 || index >= page_count() || index == active_index()) return;
  PageControl1.set_current_page(index);
}

void TForm1::select_last_tab() { select_tab(page_count() - 1); }

void TForm1::select_next_tab() {
  if (page_count() > 1) select_tab((active_index() + 1) % page_count());
}

void TForm1::select_previous_tab() {
  if (page_count() > 1) select_tab((active_index() + page_count() - 1) % page_count());
}

void TForm1::open_find_bar() {
  if (TTabSheetEx* sheet = active_page()) FindBar1.open(*sheet->Browser);
}

void TForm1::zoom_in() {
  TTabSheetEx* sheet = active_page();
  if (!sheet) return;
  const double now = sheet->Browser->zoom();
  const auto next = std::upper_bound(kZoomLevels.begin(), kZoomLevels.end(), now + 0.001);
  if (next != kZoomLevels.end()) sheet->Browser->set_zoom(*next);
}

void TForm1::zoom_out() {
  TTabSheetEx* sheet = active_page();
  if (!sheet) return;
  const double now = sheet->Browser->zoom();
  auto smaller = std::lower_bound(kZoomLevels.begin(), kZoomLevels.end(), now - 0.001);
  if (smaller != kZoomLevels.begin()) sheet->Browser->set_zoom(*std::prev(smaller));
}

void TForm1::bookmark_active_page() {
  if (TTabSheetEx* sheet = active_page()) {
    keeper_->bookmark_page(sheet->Browser->state().uri, sheet->Browser->state().title);
  }
}

void TForm1::show_bookmarks() { keeper_->show_bookmarks(); }

void TForm1::show_history() { keeper_->show_history(); }

void TForm1::show_downloads() { tools_->show_downloads(); }

void TForm1::show_cookies() { tools_->show_cookies(); }

void TForm1::print_page() { tools_->print_page(); }

void TForm1::save_page() { tools_->save_page(); }

void TForm1::show_push_inbox() { tools_->show_push_inbox(); }

void TForm1::show_gateway_traffic() { tools_->show_gateway_traffic(); }

void TForm1::choose_encoding(const std::string& charset) { encoding_->choose(charset); }

void TForm1::zoom_reset() {
  if (TTabSheetEx* sheet = active_page()) sheet->Browser->set_zoom(1.0);
}

}  // namespace lanyou::shell
