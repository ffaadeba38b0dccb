// Filling one of the menus that follow the window's own: a caption and its items, each with
// what it does. Start with fill_menu.
#pragma once

#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <functional>
#include <initializer_list>

namespace lanyou::shell {

struct MenuEntry {
  Gtk::MenuItem& item;
  const char* caption;
  std::function<void()> run;
};

// Gives `menu` its caption and `items` as its submenu, with the entries in order.
inline void fill_menu(Gtk::MenuItem& menu, Gtk::Menu& items, const char* caption,
                      std::initializer_list<MenuEntry> entries) {
  menu.set_label(caption);
  menu.set_submenu(items);
  for (const MenuEntry& entry : entries) {
    entry.item.set_label(entry.caption);
    entry.item.signal_activate().connect(entry.run);
    items.append(entry.item);
  }
  menu.show_all();
}

}  // namespace lanyou::shell
