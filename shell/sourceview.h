// The page source window TForm2: one editable text box that shows the markup of the page.
// Start with Execute; the text comes in through the constructor and is shown when the window shows.
#pragma once

#include <gtkmm/fixed.h>
#include <gtkmm/scrolledwindow.h>
#include <gtkmm/textview.h>
#include <gtkmm/window.h>

#include <string>

namespace lanyou::shell {

class TForm2 : public Gtk::Window {
 public:
  explicit TForm2(std::string page_source_text);

  // Shows the window modally over the parent until its close box closes it. Whatever the user
  // typed into the text box goes with the window.
  void execute(Gtk::Window& parent);

  // The text box's whole text.
  std::string memo_text();

  Gtk::TextView Memo1;

 protected:
  void on_show() override;

 private:
  void FormShow();

  std::string page_source_text_;
  Gtk::Fixed layout_;
  Gtk::ScrolledWindow memo_frame_;
};

}  // namespace lanyou::shell
