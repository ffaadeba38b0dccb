// The keyboard habits of desktop browsers (GNOME Web, Firefox), as one table of keys the window
// takes before its controls see them, and the small commands behind them. Start with kKeys and
// HandleShortcut; none of these keys belongs to a menu item.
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
    Key{kCtrl, GDK_KEY_t, &TForm1::NewTabWithAddressFocus},
    Key{kCtrl, GDK_KEY_w, &TForm1::N1Click},
    Key{kCtrl, GDK_KEY_l, &TForm1::FocusAddress},
    Key{0, GDK_KEY_F6, &TForm1::FocusAddress},
    Key{kAlt, GDK_KEY_d, &TForm1::FocusAddress},
    Key{0, GDK_KEY_F5, &TForm1::BtnRefreshClick},
    Key{kCtrl, GDK_KEY_r, &TForm1::BtnRefreshClick},
    Key{kCtrl | kShift, GDK_KEY_r, &TForm1::ReloadBypassingCache},
    Key{0, GDK_KEY_Escape, &TForm1::StopOrCloseFind},
    Key{kAlt, GDK_KEY_Left, &TForm1::btnBackClick},
    Key{kAlt, GDK_KEY_Right, &TForm1::btnGoClick},
    Key{kCtrl, GDK_KEY_u, &TForm1::N11Click},
    Key{kCtrl, GDK_KEY_f, &TForm1::OpenFindBar},
    Key{kCtrl, GDK_KEY_plus, &TForm1::ZoomIn},
    Key{kCtrl | kShift, GDK_KEY_plus, &TForm1::ZoomIn},
    Key{kCtrl, GDK_KEY_equal, &TForm1::ZoomIn},
    Key{kCtrl, GDK_KEY_KP_Add, &TForm1::ZoomIn},
    Key{kCtrl, GDK_KEY_minus, &TForm1::ZoomOut},
    Key{kCtrl, GDK_KEY_KP_Subtract, &TForm1::ZoomOut},
    Key{kCtrl, GDK_KEY_0, &TForm1::ZoomReset},
    Key{kCtrl, GDK_KEY_KP_0, &TForm1::ZoomReset},
};

// Zoom steps, as browsers offer them.
constexpr std::array kZoomLevels = {0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0};

}  // namespace

bool TForm1::HandleShortcut(const GdkEventKey& event) {
  const guint modifiers = event.state & (kCtrl | kShift | kAlt);
  const guint keyval = gdk_keyval_to_lower(event.keyval);

  // Tab switching: Ctrl+Tab and Ctrl+Page Down forward, with Shift or Page Up backward.
  if (modifiers == kCtrl && (keyval == GDK_KEY_Tab || keyval == GDK_KEY_Page_Down)) return SelectNextTab(1), true;
  if (modifiers == kCtrl && keyval == GDK_KEY_Page_Up) return SelectNextTab(-1), true;
  if (modifiers == (kCtrl | kShift) && (keyval == GDK_KEY_ISO_Left_Tab || keyval == GDK_KEY_Tab)) {
    return SelectNextTab(-1), true;
  }
  // Alt or Ctrl with 1 to 8 picks that tab, 9 the last one.
  if ((modifiers == kAlt || modifiers == kCtrl) && keyval >= GDK_KEY_1 && keyval <= GDK_KEY_9) {
    SelectTab(keyval == GDK_KEY_9 ? page_count() - 1 : static_cast<int>(keyval - GDK_KEY_1));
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

void TForm1::NewTabWithAddressFocus() {
  OpenTab("about:blank");
  FocusAddress();
}

void TForm1::FocusAddress() {
  Gtk::Entry* entry = IEAddress1.get_entry();
  entry->grab_focus();
  entry->select_region(0, -1);
}

void TForm1::ReloadBypassingCache() {
  if (TTabSheetEx* sheet = active_page()) sheet->Browser->reload_bypassing_cache();
}

void TForm1::StopOrCloseFind() {
  if (FindBar1.get_visible()) {
    FindBar1.close();
    return;
  }
  BtnStopClick();
}

void TForm1::SelectTab(int index) {
  // Chosen by the user, as a click on the tab would be: the change event synchronises.
  if (index < 0 || index >= page_count() || index == active_index()) return;
  PageControl1.set_current_page(index);
}

void TForm1::SelectNextTab(int step) {
  const int count = page_count();
  if (count < 2) return;
  SelectTab((active_index() + step + count) % count);
}

void TForm1::OpenFindBar() {
  if (TTabSheetEx* sheet = active_page()) FindBar1.open(*sheet->Browser);
}

void TForm1::ZoomIn() {
  TTabSheetEx* sheet = active_page();
  if (!sheet) return;
  const double now = sheet->Browser->zoom();
  const auto next = std::upper_bound(kZoomLevels.begin(), kZoomLevels.end(), now + 0.001);
  if (next != kZoomLevels.end()) sheet->Browser->set_zoom(*next);
}

void TForm1::ZoomOut() {
  TTabSheetEx* sheet = active_page();
  if (!sheet) return;
  const double now = sheet->Browser->zoom();
  auto smaller = std::lower_bound(kZoomLevels.begin(), kZoomLevels.end(), now - 0.001);
  if (smaller != kZoomLevels.begin()) sheet->Browser->set_zoom(*std::prev(smaller));
}

void TForm1::ZoomReset() {
  if (TTabSheetEx* sheet = active_page()) sheet->Browser->set_zoom(1.0);
}

}  // namespace lanyou::shell
