// The window's commands as actions ("win.<name>"), and the one table of keys that run them.
// Menu items and buttons name their action (fmMain.cpp and the menus that follow); the keys
// come to the window before its controls see them. Start with action_table and
// accelerator_table: a new command is one row in the first, its keys one row in the second,
// and its handler a TForm1 method.
#include "shell/fmMain.h"

#include <giomm/simpleaction.h>
#include <glibmm/variant.h>
#include <gtk/gtk.h>

#include <type_traits>

namespace lanyou::shell {
namespace {

constexpr guint kModifiers = GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_MOD1_MASK;

}  // namespace

const std::vector<TForm1::Action>& TForm1::action_table() {
  static const std::vector<Action> kActions = {
      // The "浏览器" menu, the "+" button and the tab strip.
      {"new-tab", &TForm1::N6Click},
      {"new-tab-button", &TForm1::newtabClick},
      {"quit", &TForm1::N5Click},
      {"close-tab", &TForm1::N1Click},
      {"select-tab", &TForm1::select_tab},
      {"select-last-tab", &TForm1::select_last_tab},
      {"next-tab", &TForm1::select_next_tab},
      {"previous-tab", &TForm1::select_previous_tab},
      // The panel's buttons; their enabled state follows the page in front.
      {"go-back", &TForm1::btnBackClick},
      {"go-forward", &TForm1::btnGoClick},
      {"stop", &TForm1::BtnStopClick},
      {"reload", &TForm1::BtnRefreshClick},
      {"reload-bypassing-cache", &TForm1::reload_bypassing_cache},
      {"stop-or-close-find", &TForm1::stop_or_close_find},
      {"focus-address", &TForm1::focus_address},
      {"find", &TForm1::open_find_bar},
      {"zoom-in", &TForm1::zoom_in},
      {"zoom-out", &TForm1::zoom_out},
      {"zoom-reset", &TForm1::zoom_reset},
      {"inspect-deck", &TForm1::open_inspector},
      {"device-preview", &TForm1::show_preview},
      // The "设置", "岚柚" and "帮助" menus.
      {"settings", &TForm1::UA1Click},
      {"visit-main-site", &TForm1::N13Click},
      {"visit-forum", &TForm1::N14Click},
      {"visit-homestead", &TForm1::N15Click},
      {"visit-bookmarks-site", &TForm1::N16Click},
      {"about", &TForm1::N9Click},
      {"feedback", &TForm1::N17Click},
      // The page menu tab_pop; its Back and Forward stay usable whatever the page's history.
      {"open-link-in-new-tab", &TForm1::N2Click},
      {"page-back", &TForm1::N10Click},
      {"page-forward", &TForm1::N18Click},
      {"copy-link", &TForm1::N3Click},
      {"view-source", &TForm1::N11Click},
      {"encoding", &TForm1::choose_encoding},
      // The "书签" menu.
      {"bookmark", &TForm1::bookmark_active_page},
      {"show-bookmarks", &TForm1::show_bookmarks},
      {"show-history", &TForm1::show_history},
      // The "工具" menu.
      {"show-downloads", &TForm1::show_downloads},
      {"show-cookies", &TForm1::show_cookies},
      {"print", &TForm1::print_page},
      {"save-page", &TForm1::save_page},
      {"wap-gateway", &TForm1::edit_wap_gateway},
      {"push-inbox", &TForm1::show_push_inbox},
      {"gateway-traffic", &TForm1::show_gateway_traffic},
  };
  return kActions;
}

// The keys of desktop browsers (GNOME Web, Firefox). Keys a page needs for itself stay out of
// it: F1, F2 and Menu press a deck's softkeys, Up and Down move its focus, plain digits are its
// access keys. Letters match whatever the case, so Ctrl+Shift+R is "<Control><Shift>r".
const std::vector<TForm1::Accelerators>& TForm1::accelerator_table() {
  static const std::vector<Accelerators> kAccelerators = {
      {"win.new-tab", {"<Control>t"}},
      {"win.close-tab", {"<Control>w"}},
      {"win.focus-address", {"<Control>l", "F6", "<Alt>d"}},
      {"win.reload", {"F5", "<Control>r"}},
      {"win.reload-bypassing-cache", {"<Control><Shift>r"}},
      {"win.stop-or-close-find", {"Escape"}},
      // Back and Forward as the page menu has them: the panel's Back stays off after a use until
      // the next synchronisation, which a move within the page (a deck's card) never brings.
      {"win.page-back", {"<Alt>Left"}},
      {"win.page-forward", {"<Alt>Right"}},
      {"win.view-source", {"<Control>u"}},
      {"win.find", {"<Control>f"}},
      {"win.zoom-in", {"<Control>plus", "<Control><Shift>plus", "<Control>equal", "<Control>KP_Add"}},
      {"win.zoom-out", {"<Control>minus", "<Control>KP_Subtract"}},
      {"win.zoom-reset", {"<Control>0", "<Control>KP_0"}},
      {"win.inspect-deck", {"F12", "<Control><Shift>i"}},
      {"win.device-preview", {"<Control><Shift>p"}},
      {"win.next-tab", {"<Control>Tab", "<Control>Page_Down"}},
      {"win.previous-tab", {"<Control>Page_Up", "<Control><Shift>ISO_Left_Tab", "<Control><Shift>Tab"}},
      {"win.select-tab(0)", {"<Alt>1", "<Control>1"}},
      {"win.select-tab(1)", {"<Alt>2", "<Control>2"}},
      {"win.select-tab(2)", {"<Alt>3", "<Control>3"}},
      {"win.select-tab(3)", {"<Alt>4", "<Control>4"}},
      {"win.select-tab(4)", {"<Alt>5", "<Control>5"}},
      {"win.select-tab(5)", {"<Alt>6", "<Control>6"}},
      {"win.select-tab(6)", {"<Alt>7", "<Control>7"}},
      {"win.select-tab(7)", {"<Alt>8", "<Control>8"}},
      {"win.select-last-tab", {"<Alt>9", "<Control>9"}},
      {"win.bookmark", {"<Control>d"}},
      {"win.show-bookmarks", {"<Control><Shift>o"}},
      {"win.show-history", {"<Control>h"}},
      {"win.show-downloads", {"<Control><Shift>y"}},
      {"win.print", {"<Control>p"}},
      {"win.save-page", {"<Control>s"}},
  };
  return kAccelerators;
}

void TForm1::install_actions() {
  actions_ = Gio::SimpleActionGroup::create();
  for (const Action& row : action_table()) {
    std::visit(
        [this, &row](auto handler) {
          using Handler = decltype(handler);
          if constexpr (std::is_same_v<Handler, void (TForm1::*)()>) {
            actions_->add_action(row.name, [this, handler] { (this->*handler)(); });
          } else if constexpr (std::is_same_v<Handler, void (TForm1::*)(int)>) {
            actions_->add_action_with_parameter(
                row.name, Glib::VARIANT_TYPE_INT32, [this, handler](const Glib::VariantBase& value) {
                  (this->*handler)(Glib::VariantBase::cast_dynamic<Glib::Variant<gint32>>(value).get());
                });
          } else {
            actions_->add_action_with_parameter(
                row.name, Glib::VARIANT_TYPE_STRING, [this, handler](const Glib::VariantBase& value) {
                  (this->*handler)(Glib::VariantBase::cast_dynamic<Glib::Variant<Glib::ustring>>(value).get());
                });
          }
        },
        row.handler);
  }
  insert_action_group("win", actions_);
  // Until the first page synchronises: Forward and Refresh have nothing to work on.
  set_action_enabled("go-forward", false);
  set_action_enabled("reload", false);
  // Keys come to the window before the focused control sees them.
  signal_key_press_event().connect([this](GdkEventKey* event) { return run_accelerator(*event); }, false);
}

bool TForm1::activate_action(const std::string& detailed_name) {
  gchar* name = nullptr;
  GVariant* target = nullptr;
  if (!g_action_parse_detailed_name(detailed_name.c_str(), &name, &target, nullptr)) return false;
  const std::string full(name);
  g_free(name);
  const Glib::VariantBase parameter(target);  // takes the floating reference, or none
  if (!full.starts_with("win.")) return false;
  const std::string action = full.substr(4);
  if (!actions_->has_action(action) || !actions_->get_action_enabled(action)) return false;
  actions_->activate_action(action, parameter);
  return true;
}

bool TForm1::run_accelerator(const GdkEventKey& event) {
  const guint modifiers = event.state & kModifiers;
  const guint keyval = gdk_keyval_to_lower(event.keyval);
  for (const Accelerators& row : accelerator_table()) {
    for (const char* key : row.keys) {
      guint accel_key = 0;
      GdkModifierType accel_mods{};
      gtk_accelerator_parse(key, &accel_key, &accel_mods);
      if (gdk_keyval_to_lower(accel_key) != keyval || (accel_mods & kModifiers) != modifiers) continue;
      // The key is the command's even while the command is disabled: it never reaches the page.
      activate_action(row.action);
      return true;
    }
  }
  return false;
}

void TForm1::set_action_enabled(const char* name, bool enabled) {
  if (auto action = Glib::RefPtr<Gio::SimpleAction>::cast_dynamic(actions_->lookup_action(name))) {
    action->set_enabled(enabled);
  }
}

}  // namespace lanyou::shell
