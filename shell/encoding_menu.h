// The page menu's "文字编码" item: the charset in which the pages of the active page's site are
// read when they name none, chosen by the user instead of the guess, and remembered per site.
// Start at EncodingMenu's constructor.
#pragma once

#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "filter/site_charsets.h"
#include "shell/profile_keeper.h"

namespace lanyou::shell {

class EncodingMenu {
 public:
  struct Hooks {
    // The address of the page in front, empty for none.
    std::function<std::string()> active_url;
    // The filter's choices, or null before it runs.
    std::function<filter::SiteCharsets*()> site_charsets;
    // Loads the page in front again.
    std::function<void()> reload;
  };
  // What the menu offers: its caption and the charset ("" for the guess).
  struct Choice {
    const char* caption;
    const char* charset;
  };
  static const std::vector<Choice>& choices();

  EncodingMenu(ProfileKeeper& keeper, Hooks hooks);

  Gtk::MenuItem& item() { return item_; }
  // Reads the active page's site in `charset` from now on ("" guesses again), remembers it and
  // loads the page again.
  void choose(const std::string& charset);
  // Gives the filter the choices the user made in earlier runs.
  void apply_saved(filter::SiteCharsets& site_charsets);

 private:
  ProfileKeeper& keeper_;
  Hooks hooks_;
  Gtk::MenuItem item_;
  Gtk::Menu items_;
  std::vector<std::unique_ptr<Gtk::MenuItem>> choice_items_;
};

}  // namespace lanyou::shell
