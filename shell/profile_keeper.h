// What the window keeps for the user across runs, in one place: the places database (history,
// bookmarks, the open tabs), its "书签" menu and lists, and the address box's completion. The
// window calls it when pages load and tabs change. Start with ProfileKeeper's constructor.
#pragma once

#include <gtkmm/entry.h>
#include <gtkmm/entrycompletion.h>
#include <gtkmm/liststore.h>
#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <string>

#include "dialogs/places_windows.h"
#include "profile/places_writer.h"

namespace lanyou::shell {

class ProfileKeeper {
 public:
  // `open` opens an address in a new tab; `tell` shows a message in the status bar. The menu's
  // items run the window's actions (添加书签 bookmarks the page in front, which the window knows).
  ProfileKeeper(Gtk::Window& window, const profile::PlacesLocation& location,
                std::function<void(const std::string&)> open, std::function<void(const std::string&)> tell);
  ~ProfileKeeper();

  // What the user must be told about the database (empty when all is well), and whether this
  // run's places go to a temporary database that the next run will not see.
  const std::string& notice() const { return store_.location().notice; }
  bool kept_for_this_run_only() const { return store_.location().temporary; }

  // The tabs as the last run left them, read before this run changed anything.
  const profile::SessionTabs& last_session() const { return last_session_; }
  // The open tabs changed (an address, the order, the one in front).
  void tabs_changed(const profile::SessionTabs& tabs);
  // A page finished loading: one visit. A title that arrives later comes through titled.
  void visited(const std::string& url, const std::string& title);
  void titled(const std::string& url, const std::string& title);

  // The "书签" menu, which follows the window's own menus.
  Gtk::MenuItem& menu() { return menu_; }
  // Ctrl+D: the editor for a new bookmark of this page, added on "确定".
  void bookmark_page(const std::string& url, const std::string& title);
  void show_bookmarks();
  void show_history();
  // Suggestions as the user types into `entry`, which opens one through `go` when picked.
  void complete_in(Gtk::Entry& entry, std::function<void(const std::string& url)> go);

  profile::PlacesStore& store() { return store_; }
  dialogs::BookmarksWindow* bookmarks_window() { return bookmarks_window_.get(); }
  dialogs::HistoryWindow* history_window() { return history_window_.get(); }

 private:
  class CompletionColumns : public Gtk::TreeModel::ColumnRecord {
   public:
    CompletionColumns() {
      add(url);
      add(shown);
    }
    Gtk::TreeModelColumn<Glib::ustring> url;
    // The title beside it, starred for a bookmark.
    Gtk::TreeModelColumn<Glib::ustring> shown;
  };
  void fill_completion(const std::string& typed);

  Gtk::Window& window_;
  std::function<void(const std::string&)> open_;
  std::function<void(const std::string&)> tell_;
  profile::PlacesStore store_;
  profile::SessionTabs last_session_;
  Gtk::MenuItem menu_;
  Gtk::Menu items_;
  Gtk::MenuItem add_item_, manage_item_, history_item_;
  std::unique_ptr<dialogs::BookmarksWindow> bookmarks_window_;
  std::unique_ptr<dialogs::HistoryWindow> history_window_;
  CompletionColumns completion_columns_;
  Glib::RefPtr<Gtk::ListStore> completion_store_;
  Glib::RefPtr<Gtk::EntryCompletion> completion_;
};

}  // namespace lanyou::shell
