// A scrolled list of rows of text under column captions: the inspector's tables. Start with
// TextList::set_rows.
#pragma once

#include <gtkmm/liststore.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/treeview.h>

#include <functional>
#include <string>
#include <vector>

namespace lanyou::inspector {

using TextRow = std::vector<std::string>;

class TextList : public Gtk::ScrolledWindow {
 public:
  explicit TextList(const std::vector<std::string>& captions);

  // Replaces every row; unchanged rows leave the list (its selection and scroll) as it is.
  void set_rows(std::vector<TextRow> rows);
  const std::vector<TextRow>& rows() const { return rows_; }
  // Shows row `index` in the middle of the list and selects it.
  void show_row(int index);
  // The selected row, -1 for none.
  int selected_row();
  // Lets the user edit `column`; `edited(row, text)` gets each edit.
  void make_editable(int column, std::function<void(int row, const std::string& text)> edited);
  // A click (or Enter) on a row.
  void on_row_activated(std::function<void(int row)> activated);
  bool editing() const { return editing_; }
  Gtk::TreeView& tree() { return tree_; }

 private:
  Gtk::TreeModelColumnRecord record_;
  std::vector<Gtk::TreeModelColumn<Glib::ustring>> columns_;
  Glib::RefPtr<Gtk::ListStore> store_;
  Gtk::TreeView tree_;
  std::vector<TextRow> rows_;
  bool editing_ = false;
};

}  // namespace lanyou::inspector
