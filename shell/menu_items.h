// Filling one of the window's menus: a caption and its items, each naming the window's action it
// runs ("win.show-downloads"; the actions are in fmMain_actions.cpp), and binding any menu item
// or button to its action. Start with fill_menu.
#pragma once

#include <glibmm/variant.h>
#include <gtk/gtk.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <initializer_list>

namespace lanyou::shell {

// Makes `widget` (a menu item or a button) run the action `detailed_name`, "win.reload" or
// "win.select-tab(2)", and be as usable as the action is.
inline void bind_action(Gtk::Widget& widget, const char* detailed_name) {
  gtk_actionable_set_detailed_action_name(GTK_ACTIONABLE(widget.gobj()), detailed_name);
}

// The same for an action with a parameter: `name` without it, and the value it gets.
inline void bind_action(Gtk::Widget& widget, const char* name, const Glib::VariantBase& target) {
  gtk_actionable_set_action_name(GTK_ACTIONABLE(widget.gobj()), name);
  gtk_actionable_set_action_target_value(GTK_ACTIONABLE(widget.gobj()), const_cast<GVariant*>(target.gobj()));
}

struct MenuEntry {
  Gtk::MenuItem& item;
  const char* caption;
  const char* action;
};

// Gives `menu` its caption and `items` as its submenu, with the entries in order.
inline void fill_menu(Gtk::MenuItem& menu, Gtk::Menu& items, const char* caption,
                      std::initializer_list<MenuEntry> entries) {
  menu.set_label(caption);
  menu.set_submenu(items);
  for (const MenuEntry& entry : entries) {
    entry.item.set_label(entry.caption);
    bind_action(entry.item, entry.action);
    items.append(entry.item);
  }
  menu.show_all();
}

}  // namespace lanyou::shell
