// The shared list window: a tree view over a list store whose first column is the row's key.
#include "dialogs/list_window.h"

#include "dialogs/dialog_support.h"

namespace lanyou::dialogs {

// Shows keyed rows and routes clicks to actions that receive the chosen row's key. Model column 0
// holds the key and text i sits in model column i + 1; the view is built from the texts alone. A
// selection change, new actions and new rows all lead to update_buttons, which relies on actions_
// and action_buttons_ having the same order and length. An empty key stands for no chosen row, so
// rows need non-empty keys.
ListWindow::Columns::Columns(std::size_t count) {
  add(key);
  for (std::size_t i = 0; i < count; ++i) {
    texts.push_back(std::make_unique<Gtk::TreeModelColumn<Glib::ustring>>());
    add(*texts.back());
  }
}

// The store takes its layout from columns_, so columns_ must be filled first; the declaration
// order of the members ensures that.
ListWindow::ListWindow(const std::string& title, const std::vector<std::string>& columns, bool searchable)
    : columns_(columns.size()), store_(Gtk::ListStore::create(columns_)) {
  set_title(title);
  set_default_size(640, 420);
  set_border_width(8);
  close_on_escape(*this);
  view_.set_model(store_);
  for (std::size_t i = 0; i < columns.size(); ++i) {
    view_.append_column(columns[i], *columns_.texts[i]);
    Gtk::TreeViewColumn* column = view_.get_column(static_cast<int>(i));
    column->set_resizable(true);
    column->set_expand(i == 0);
  }
  view_.signal_row_activated().connect([this](const Gtk::TreeModel::Path&, Gtk::TreeViewColumn*) {
    if (!actions_.empty() && !chosen_key().empty()) actions_.front().run(chosen_key());
  });
  view_.get_selection()->signal_changed().connect([this] { update_buttons(); });
  scroller_.set_policy(Gtk::POLICY_AUTOMATIC, Gtk::POLICY_AUTOMATIC);
  scroller_.set_shadow_type(Gtk::SHADOW_IN);
  scroller_.add(view_);
  search_.signal_search_changed().connect([this] {
    if (on_search_) on_search_(search_.get_text());
  });
  buttons_.set_layout(Gtk::BUTTONBOX_END);
  buttons_.set_spacing(6);
  if (searchable) box_.pack_start(search_, Gtk::PACK_SHRINK);
  box_.pack_start(scroller_, Gtk::PACK_EXPAND_WIDGET);
  box_.pack_start(buttons_, Gtk::PACK_SHRINK);
  add(box_);
  box_.show_all();
}

void ListWindow::set_actions(std::vector<Action> actions) {
  for (auto& button : action_buttons_) buttons_.remove(*button);
  action_buttons_.clear();
  actions_ = std::move(actions);
  for (const Action& action : actions_) {
    auto button = std::make_unique<Gtk::Button>(action.label);
    // The handler keeps a copy of the label and looks the action up on each click; if two actions
    // share a label, the first one runs.
    button->signal_clicked().connect([this, label = action.label] { run_action(label); });
    buttons_.pack_start(*button, Gtk::PACK_SHRINK);
    button->show();
    action_buttons_.push_back(std::move(button));
  }
  update_buttons();
}

void ListWindow::set_rows(const std::vector<ListRow>& rows) {
  // The key must be read before clear, which drops the selection along with the rows.
  const std::string chosen = chosen_key();
  store_->clear();
  for (const ListRow& row : rows) {
    Gtk::TreeModel::Row item = *store_->append();
    item[columns_.key] = row.key;
    // Stops at the shorter list: with three columns and two texts the third cell stays empty, and
    // surplus texts are dropped.
    for (std::size_t i = 0; i < columns_.texts.size() && i < row.texts.size(); ++i)
      item[*columns_.texts[i]] = row.texts[i];
  }
  if (!chosen.empty()) choose(chosen);
  update_buttons();
}

std::vector<std::string> ListWindow::keys() const {
  std::vector<std::string> keys;
  for (const auto& row : store_->children()) keys.push_back(Glib::ustring(row[columns_.key]));
  return keys;
}

std::string ListWindow::chosen_key() const {
  const auto chosen = const_cast<Gtk::TreeView&>(view_).get_selection()->get_selected();
  return chosen ? std::string(Glib::ustring((*chosen)[columns_.key])) : std::string();
}

void ListWindow::choose(const std::string& key) {
  for (const auto& row : store_->children()) {
    if (Glib::ustring(row[columns_.key]) == key) {
      view_.get_selection()->select(row);
      return;
    }
  }
  // An unknown key clears the selection instead of keeping the old one.
  view_.get_selection()->unselect_all();
}

void ListWindow::run_action(const std::string& label) {
  for (const Action& action : actions_) {
    if (action.label != label) continue;
    const std::string key = chosen_key();
    if (!action.needs_row || !key.empty()) action.run(key);
    return;
  }
}

void ListWindow::update_buttons() {
  const bool chosen = !chosen_key().empty();
  // With no row chosen, an action whose needs_row is false stays clickable and the others are
  // greyed.
  for (std::size_t i = 0; i < actions_.size(); ++i) action_buttons_[i]->set_sensitive(chosen || !actions_[i].needs_row);
}

}  // namespace lanyou::dialogs
