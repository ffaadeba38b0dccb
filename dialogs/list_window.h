// The window that the browser's lists share (history, bookmarks, downloads, sites with cookies):
// an optional search box, a list of rows with a few columns, and a row of buttons that act on the
// chosen row. Start with ListWindow's constructor; each list fills it through set_rows.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/searchentry.h>
#include <gtkmm/treeview.h>
#include <gtkmm/window.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lanyou::dialogs {

// One row: a key that names what it stands for (never shown) and its texts, one per column.
struct ListRow {
  std::string key;
  std::vector<std::string> texts;
};

class ListWindow : public Gtk::Window {
 public:
  // A button and what it does with the chosen row's key (empty when no row is chosen).
  struct Action {
    std::string label;
    std::function<void(const std::string& key)> run;
    // Whether the button needs a chosen row; such buttons are greyed while none is.
    bool needs_row = true;
  };

  // `columns`: the headings; `searchable`: whether a search box stands above the list, whose text
  // goes to on_search. The first action also runs on a double click or Enter on a row.
  ListWindow(const std::string& title, const std::vector<std::string>& columns, bool searchable);

  void set_actions(std::vector<Action> actions);
  // Replaces the rows, keeping the chosen one chosen when its key is still there.
  void set_rows(const std::vector<ListRow>& rows);
  void set_on_search(std::function<void(const std::string& text)> on_search) { on_search_ = std::move(on_search); }

  // For the window's users and tests: the rows' keys in order, the chosen key, choosing one, and
  // running a button as a click does.
  std::vector<std::string> keys() const;
  std::string chosen_key() const;
  void choose(const std::string& key);
  void run_action(const std::string& label);
  Gtk::SearchEntry& search_box() { return search_; }
  std::string search_text() const { return search_.get_text(); }

 private:
  class Columns : public Gtk::TreeModel::ColumnRecord {
   public:
    explicit Columns(std::size_t count);
    Gtk::TreeModelColumn<Glib::ustring> key;
    std::vector<std::unique_ptr<Gtk::TreeModelColumn<Glib::ustring>>> texts;
  };

  void update_buttons();

  Columns columns_;
  Glib::RefPtr<Gtk::ListStore> store_;
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 6};
  Gtk::SearchEntry search_;
  Gtk::ScrolledWindow scroller_;
  Gtk::TreeView view_;
  Gtk::ButtonBox buttons_{Gtk::ORIENTATION_HORIZONTAL};
  std::vector<Action> actions_;
  std::vector<std::unique_ptr<Gtk::Button>> action_buttons_;
  std::function<void(const std::string&)> on_search_;
};

}  // namespace lanyou::dialogs
