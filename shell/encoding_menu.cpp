// The encoding choices of the page menu, kept in the places database and handed to the filter.
#include "shell/encoding_menu.h"

#include "shell/menu_items.h"
#include "text/host_port.h"

#include <glibmm/variant.h>

namespace lanyou::shell {

// Offers a fixed list of charsets and applies the picked one to the site of the page in front:
// choose gives it to the running filter and the places database, then reloads, while apply_saved
// replays the stored choices into a filter.
const std::vector<EncodingMenu::Choice>& EncodingMenu::choices() {
  static const std::vector<Choice> kChoices = {
      {"自动检测", ""},
      {"简体中文 (GBK)", "GBK"},
      {"繁体中文 (Big5)", "Big5"},
      {"Unicode (UTF-8)", "UTF-8"},
      {"日文 (Shift_JIS)", "Shift_JIS"},
      {"韩文 (EUC-KR)", "EUC-KR"},
      {"西里尔文 (windows-1251)", "windows-1251"},
      {"西欧 (ISO-8859-1)", "ISO-8859-1"},
  };
  return kChoices;
}

EncodingMenu::EncodingMenu(ProfileKeeper& keeper, Hooks hooks) : keeper_(keeper), hooks_(std::move(hooks)) {
  item_.set_label("文字编码");
  item_.set_submenu(items_);
  for (const Choice& choice : choices()) {
    // Held by pointer, so growing the vector never moves a widget already in the menu.
    auto& item = *choice_items_.emplace_back(std::make_unique<Gtk::MenuItem>(choice.caption));
    // The window's action "encoding" with the charset as its parameter calls choose.
    bind_action(item, "win.encoding", Glib::Variant<Glib::ustring>::create(choice.charset));
    items_.append(item);
  }
  item_.show_all();
}

void EncodingMenu::choose(const std::string& charset) {
  const std::string host(text::url_host(hooks_.active_url()));
  // With no page in front there is no host to key the choice by, so nothing is stored or reloaded.
  if (host.empty()) return;
  if (filter::SiteCharsets* site_charsets = hooks_.site_charsets()) site_charsets->choose(host, charset);
  keeper_.store().write([host, charset](profile::Places& places) { places.choose_site_charset(host, charset); });
  // Comes last, so the filter already holds the new charset when the page is requested again.
  hooks_.reload();
}

void EncodingMenu::apply_saved(filter::SiteCharsets& site_charsets) {
  for (const auto& [host, charset] : keeper_.store().read().site_charsets()) site_charsets.choose(host, charset);
}

}  // namespace lanyou::shell
