// The fields window: a grid of rows over a button box, run modally; the answer is read back
// once the window is hidden.
#include "dialogs/fields_window.h"

#include <gtkmm/entry.h>
#include <gtkmm/label.h>

#include "dialogs/dialog_support.h"

namespace lanyou::dialogs {

// Builds a form that the caller fills row by row and then runs once. The caller keeps ownership of
// the field widgets. Both buttons and Escape hide the window, which ends the modal loop in run.
// Only the OK button sets accepted_, before hiding; nothing resets it, so each question takes a
// fresh window.
FieldsWindow::FieldsWindow(const std::string& title) {
  set_title(title);
  set_resizable(false);
  set_border_width(10);
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  close_on_escape(*this);
  grid_.set_row_spacing(6);
  grid_.set_column_spacing(8);
  ok_.set_label("确定");
  cancel_.set_label("取消");
  ok_.signal_clicked().connect([this] {
    accepted_ = true;
    hide();
  });
  cancel_.signal_clicked().connect([this] { hide(); });
  buttons_.set_layout(Gtk::BUTTONBOX_END);
  buttons_.set_spacing(6);
  buttons_.pack_start(cancel_);
  buttons_.pack_start(ok_);
  box_.pack_start(grid_);
  box_.pack_start(buttons_, Gtk::PACK_SHRINK);
  add(box_);
}

void FieldsWindow::add_field(const std::string& label, Gtk::Widget& field) {
  auto* text = Gtk::make_managed<Gtk::Label>(label);
  text->set_xalign(1);
  grid_.attach(*text, 0, rows_);
  // The increment waits for the second attach, so label and field share a row.
  grid_.attach(field, 1, rows_++);
  field.set_hexpand(true);
  if (auto* entry = dynamic_cast<Gtk::Entry*>(&field)) {
    entry->set_width_chars(40);
    // Enter goes through the button's own click handler, so accepted_ is set.
    entry->signal_activate().connect([this] { ok_.clicked(); });
  }
}

void FieldsWindow::add_row(Gtk::Widget& field) { grid_.attach(field, 0, rows_++, 2, 1); }

bool FieldsWindow::run(Gtk::Window& parent) {
  // Shows the contents only: run_modal connects its hide handler before the window itself appears.
  box_.show_all();
  run_modal(*this, parent);
  return accepted_;
}

}  // namespace lanyou::dialogs
