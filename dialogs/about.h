// The about dialog TForm4: the maker's logo, one paragraph about the product and a credit line.
// Start with Execute; the paragraph is rebuilt from its pieces every time the dialog shows.
#pragma once

#include <gtkmm/fixed.h>
#include <gtkmm/image.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include <string>

namespace lanyou::dialogs {

class TForm4 : public Gtk::Window {
 public:
  TForm4();

  // Shows the dialog modally over the parent until its close box closes it.
  void execute(Gtk::Window& parent);

  // The paragraph as the dialog shows it: four pieces joined, then CR LF.
  static std::string about_text();

  Gtk::Image Image1;
  Gtk::Label aboutlanyou;
  Gtk::Label Label1;

 protected:
  void on_show() override;

 private:
  void FormShow();

  Gtk::Fixed layout_;
};

}  // namespace lanyou::dialogs
