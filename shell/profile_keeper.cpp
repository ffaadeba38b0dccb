// The window's side of the places database: the "书签" menu, history as pages load, the session
// as tabs change, and suggestions under the address box.
#include "shell/profile_keeper.h"

#include <glib.h>
#include <gtkmm/cellrenderertext.h>

#include <chrono>

#include "dialogs/bookmark_editor.h"
#include "shell/menu_items.h"

namespace lanyou::shell {

namespace {

// Only real pages count as visits and as tabs worth reopening.
bool worth_keeping(const std::string& url) {
  return !url.empty() && url != "about:blank" && !url.starts_with("lanyou-res:");
}

std::int64_t now_microseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

constexpr int kSuggestions = 8;

}  // namespace

ProfileKeeper::ProfileKeeper(Gtk::Window& window, const profile::PlacesLocation& location,
                             std::function<void(const std::string&)> open, std::function<void(const std::string&)> tell)
    : window_(window),
      open_(std::move(open)),
      tell_(std::move(tell)),
      store_(location, [](const std::string& line) { g_warning("%s", line.c_str()); }),
      last_session_(store_.read().load_session()),
      completion_store_(Gtk::ListStore::create(completion_columns_)) {
  fill_menu(menu_, items_, "书签",
            {
                {add_item_, "添加书签", "win.bookmark"},
                {manage_item_, "管理书签", "win.show-bookmarks"},
                {history_item_, "历史记录", "win.show-history"},
            });
  if (!location.notice.empty()) g_warning("%s", location.notice.c_str());
}

ProfileKeeper::~ProfileKeeper() = default;

void ProfileKeeper::tabs_changed(const profile::SessionTabs& tabs) {
  profile::SessionTabs kept;
  for (std::size_t i = 0; i < tabs.urls.size(); ++i) {
    if (!worth_keeping(tabs.urls[i])) continue;
    if (static_cast<int>(i) == tabs.active) kept.active = static_cast<int>(kept.urls.size());
    kept.urls.push_back(tabs.urls[i]);
  }
  store_.write([kept](profile::Places& places) { places.save_session(kept); });
}

void ProfileKeeper::visited(const std::string& url, const std::string& title) {
  if (!worth_keeping(url)) return;
  store_.write(
      [url, title, when = now_microseconds()](profile::Places& places) { places.record_visit(url, title, when); });
}

void ProfileKeeper::titled(const std::string& url, const std::string& title) {
  if (!worth_keeping(url) || title.empty()) return;
  store_.write([url, title](profile::Places& places) { places.set_title(url, title); });
}

void ProfileKeeper::bookmark_page(const std::string& url, const std::string& title) {
  if (!worth_keeping(url)) {
    tell_("这个页面不能加入书签。");
    return;
  }
  profile::Bookmark bookmark{0, 0, title.empty() ? url : title, url};
  const auto edited = dialogs::edit_bookmark(window_, "添加书签", bookmark, store_.read());
  if (!edited) return;
  store_.write(
      [edited = *edited](profile::Places& places) { places.add_bookmark(edited.title, edited.url, edited.folder); });
  store_.flush();
  if (bookmarks_window_) bookmarks_window_->refresh();
  tell_("已加入书签：" + edited->title);
}

void ProfileKeeper::show_bookmarks() {
  if (!bookmarks_window_) bookmarks_window_ = std::make_unique<dialogs::BookmarksWindow>(store_, open_);
  bookmarks_window_->set_transient_for(window_);
  bookmarks_window_->refresh();
  bookmarks_window_->present();
}

void ProfileKeeper::show_history() {
  if (!history_window_) history_window_ = std::make_unique<dialogs::HistoryWindow>(store_, open_);
  history_window_->set_transient_for(window_);
  history_window_->refresh();
  history_window_->present();
}

void ProfileKeeper::complete_in(Gtk::Entry& entry, std::function<void(const std::string& url)> go) {
  completion_ = Gtk::EntryCompletion::create();
  completion_->set_model(completion_store_);
  completion_->set_text_column(completion_columns_.url);
  auto* title = Gtk::make_managed<Gtk::CellRendererText>();
  title->property_foreground() = "#5a6b7d";
  title->property_ellipsize() = Pango::ELLIPSIZE_END;
  completion_->pack_start(*title);
  completion_->add_attribute(*title, "text", completion_columns_.shown);
  // The list holds what the database found for the text; it needs no second filter. Nothing is
  // written into the box while the user types; moving through the list with the arrow keys puts
  // the address in front of the user, and Enter opens it as any typed address.
  completion_->set_match_func([](const Glib::ustring&, const Gtk::TreeModel::const_iterator&) { return true; });
  completion_->set_inline_completion(false);
  completion_->set_inline_selection(true);
  completion_->set_popup_single_match(true);
  completion_->set_minimum_key_length(1);
  completion_->signal_match_selected().connect(
      [this, &entry, go = std::move(go)](const Gtk::TreeModel::iterator& row) {
        const std::string url = Glib::ustring((*row)[completion_columns_.url]);
        // Enter on a suggestion the arrow keys chose has opened it already, as the box held it.
        if (entry.get_text() == url) return true;
        entry.set_text(url);
        entry.set_position(-1);
        go(url);
        return true;
      },
      false);
  // The suggestions are found before the completion looks at the changed text, so it shows
  // the ones for this text.
  entry.signal_changed().connect([this, &entry] {
    // Only what the user types asks for suggestions, not an address the window shows.
    if (entry.has_focus()) fill_completion(entry.get_text());
  });
  entry.set_completion(completion_);
}

void ProfileKeeper::fill_completion(const std::string& typed) {
  completion_store_->clear();
  for (const profile::Completion& found : store_.read().complete(typed, kSuggestions)) {
    Gtk::TreeModel::Row row = *completion_store_->append();
    row[completion_columns_.url] = found.url;
    row[completion_columns_.shown] = (found.bookmarked ? "★ " : "") + found.title;
  }
}

}  // namespace lanyou::shell
