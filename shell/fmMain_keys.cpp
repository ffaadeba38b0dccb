// The keyboard habits of desktop browsers (GNOME Web, Firefox), as one table of keys the window
// takes before its controls see them, and the small commands behind them. Start with kKeys and
// handle_shortcut; none of these keys belongs to a menu item.
#include "shell/fmMain.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>
#include <array>

namespace lanyou::shell {
namespace {

constexpr guint kCtrl = GDK_CONTROL_MASK;
constexpr guint kShift = GDK_SHIFT_MASK;
constexpr guint kAlt = GDK_MOD1_MASK;

struct Key {
  guint modifiers;
  guint keyval;
  void (TForm1::*command)();
};

// Letters are matched in lower case, so Ctrl+Shift+R arrives as Ctrl+Shift and "r".
const std::array kKeys = {
    Key{kCtrl, GDK_KEY_t, &TForm1::new_tab_with_address_focus},
    Key{kCtrl, GDK_KEY_w, &TForm1::N1Click},
    Key{kCtrl, GDK_KEY_l, &TForm1::focus_address},
    Key{0, GDK_KEY_F6, &TForm1::focus_address},
    Key{kAlt, GDK_KEY_d, &TForm1::focus_address},
    Key{0, GDK_KEY_F5, &TForm1::BtnRefreshClick},
    Key{kCtrl, GDK_KEY_r, &TForm1::BtnRefreshClick},
    Key{kCtrl | kShift, GDK_KEY_r, &TForm1::reload_bypassing_cache},
    Key{0, GDK_KEY_Escape, &TForm1::stop_or_close_find},
    Key{kAlt, GDK_KEY_Left, &TForm1::btnBackClick},
    Key{kAlt, GDK_KEY_Right, &TForm1::btnGoClick},
    Key{kCtrl, GDK_KEY_u, &TForm1::N11Click},
    Key{kCtrl, GDK_KEY_f, &TForm1::open_find_bar},
    Key{kCtrl, GDK_KEY_plus, &TForm1::zoom_in},
    Key{kCtrl | kShift, GDK_KEY_plus, &TForm1::zoom_in},
    Key{kCtrl, GDK_KEY_equal, &TForm1::zoom_in},
    Key{kCtrl, GDK_KEY_KP_Add, &TForm1::zoom_in},
    Key{kCtrl, GDK_KEY_minus, &TForm1::zoom_out},
    Key{kCtrl, GDK_KEY_KP_Subtract, &TForm1::zoom_out},
    Key{kCtrl, GDK_KEY_0, &TForm1::zoom_reset},
    Key{kCtrl, GDK_KEY_KP_0, &TForm1::zoom_reset},
    Key{kCtrl, GDK_KEY_d, &TForm1::bookmark_active_page},
    Key{kCtrl | kShift, GDK_KEY_o, &TForm1::show_bookmarks},
    Key{kCtrl, GDK_KEY_h, &TForm1::show_history},
    Key{kCtrl | kShift, GDK_KEY_y, &TForm1::show_downloads},
    Key{kCtrl, GDK_KEY_p, &TForm1::print_page},
    Key{kCtrl, GDK_KEY_s, &TForm1::save_page},
    Key{kCtrl | kShift, GDK_KEY_p, &TForm1::show_preview},
};

// Zoom steps, as browsers offer them.
constexpr std::array kZoomLevels = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

}  // namespace

bool TForm1::handle_shortcut(const GdkEventKey& event) {
  const guint modifiers = event.state & (kCtrl | kShift | kAlt);
  const guint keyval = gdk_keyval_to_lower(event.keyval);

  // Tab switching: Ctrl+Tab and Ctrl+Page Down forward, with Shift or Page Up backward.
  if (modifiers == kCtrl && (keyval == GDK_KEY_Tab || keyval == GDK_KEY_Page_Down)) return select_next_tab(1), true;
  if (modifiers == kCtrl && keyval == GDK_KEY_Page_Up) return select_next_tab(-1), true;
  if (modifiers == (kCtrl | kShift) && (keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_Tab)) {
    return select_next_tab(-1), true;
  }
  // Alt or Ctrl with 1 to 8 picks that tab, 9 the last one.
  if ((modifiers == kAlt || modifiers == kCtrl) && keyval >= GDK_KEY_1 && keyval <= GDK_KEY_9) {
    select_tab(keyval == GDK_KEY_9 ? page_count() - 1 : static_cast<int>(keyval - GDK_KEY_1));
    return true;
  }
  for (const Key& key : kKeys) {
    if (key.modifiers == modifiers && key.keyval == keyval) {
      (this->*key.command)();
      return true;
    }
  }
  return false;
}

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

void TForm1::select_next_tab(int step) {
  const int count = page_count();
  if (count < 2) return;
  select_tab((active_index() + step + count) % count);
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

void TForm1::print_page() { tools_->print_page(); }

void TForm1::save_page() { tools_->save_page(); }

void TForm1::zoom_reset() {
  if (TTabSheetEx* sheet = active_page()) sheet->Browser->set_zoom(1.0);
}

}  // namespace lanyou::shell
