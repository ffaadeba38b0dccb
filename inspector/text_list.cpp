// The inspector's tables over a list store of text columns.
#include "inspector/text_list.h"

#include <gtkmm/cellrenderertext.h>

namespace lanyou::inspector {

// Adding a column to the record gives it its index, and the store takes its columns from the
// record, so the adding comes first. Caption, view column and model column share one index, on
// which set_rows and make_editable rely.
TextList::TextList(const std::vector<std::string>& captions) : columns_(captions.size()) {
  for (auto& column : columns_) record_.add(column);
  store_ = Gtk::ListStore::create(record_);
  tree_.set_model(store_);
  for (std::size_t i = 0; i < captions.size(); ++i) {
    tree_.append_column(captions[i], columns_[i]);
    tree_.get_column(static_cast<int>(i))->set_resizable(true);
  }
  set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  set_hexpand(true);
  set_vexpand(true);
  add(tree_);
}

// `rows_` and the store hold the same rows in the same order, so a row number means the same in
// both.
void TextList::set_rows(std::vector<TextRow> rows) {
  if (rows == rows_) return;
  rows_ = std::move(rows);
  store_->clear();
  for (const TextRow& row : rows_) {
    auto item = *store_->append();
    // A row shorter than the captions leaves its last cells empty, and surplus texts are not
    // shown: two texts under three captions leave the third cell blank.
    for (std::size_t i = 0; i < columns_.size() && i < row.size(); ++i) item[columns_[i]] = row[i];
  }
}

void TextList::show_row(int index) {
  if (index < 0 || index >= static_cast<int>(rows_.size())) return;
  const Gtk::TreePath path(std::to_string(index));
  tree_.get_selection()->select(path);
  tree_.scroll_to_row(path, 0.5);
}

// The list is flat, so a row's path has a single number, its index.
int TextList::selected_row() {
  auto selected = tree_.get_selection()->get_selected();
  if (!selected) return -1;
  return store_->get_path(selected)[0];
}

// An edit reaches only the callback, not the store: the cell shows its old text again until
// set_rows brings the new one.
void TextList::make_editable(int column, std::function<void(int row, const std::string& text)> edited) {
  auto* cell = dynamic_cast<Gtk::CellRendererText*>(tree_.get_column_cell_renderer(column));
  if (cell == nullptr) return;
  cell->property_editable() = true;
  cell->signal_editing_started().connect([this](Gtk::CellEditable*, const Glib::ustring&) { editing_ = true; });
  cell->signal_editing_canceled().connect([this] { editing_ = false; });
  cell->signal_edited().connect(
      [this, edited = std::move(edited)](const Glib::ustring& path, const Glib::ustring& text) {
        // Cleared before the callback runs, so that code it calls already sees editing() as false.
        editing_ = false;
        edited(Gtk::TreePath(path)[0], text);
      });
}

void TextList::on_row_activated(std::function<void(int row)> activated) {
  tree_.set_activate_on_single_click(true);
  tree_.signal_row_activated().connect(
      [activated = std::move(activated)](const Gtk::TreePath& path, Gtk::TreeViewColumn*) { activated(path[0]); });
}

}  // namespace lanyou::inspector
