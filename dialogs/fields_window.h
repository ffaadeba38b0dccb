// A small modal window of labelled fields over "取消" and "确定", for the dialogs that ask for a
// few values (a bookmark, a name, the WAP gateway). Start with FieldsWindow::add_field.
#pragma once

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/buttonbox.h>
#include <gtkmm/grid.h>
#include <gtkmm/window.h>

#include <string>

namespace lanyou::dialogs {

// Enter in a field means "确定"; Escape and the close box mean "取消".
class FieldsWindow : public Gtk::Window {
 public:
  explicit FieldsWindow(const std::string& title);

  // A row: the label, right-aligned, and the field beside it.
  void add_field(const std::string& label, Gtk::Widget& field);
  // A row of its own for a field that carries its label (a check box).
  void add_row(Gtk::Widget& field);

  // Runs the window over `parent`; whether "确定" closed it.
  bool run(Gtk::Window& parent);

 private:
  Gtk::Box box_{Gtk::ORIENTATION_VERTICAL, 10};
  Gtk::Grid grid_;
  Gtk::ButtonBox buttons_{Gtk::ORIENTATION_HORIZONTAL};
  Gtk::Button ok_, cancel_;
  int rows_ = 0;
  bool accepted_ = false;
};

}  // namespace lanyou::dialogs
