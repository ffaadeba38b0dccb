// The settings dialog TForm3: the user picks one of the user-agent presets for tabs opened later.
// Start with Execute; the caller hands in the labels, the current label and what saving does.
#pragma once

#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/window.h>

#include "settings/ini_file.h"

#include <functional>
#include <string>
#include <vector>

namespace lanyou::dialogs {

class TForm3 : public Gtk::Window {
 public:
  // Receives the chosen preset number (1 to 6). It throws when the choice cannot be stored; the
  // dialog then stays open and nothing has changed.
  using SaveAction = std::function<void(int preset_number)>;

  // labels: the preset labels in preset order; current_label: the label shown as chosen.
  TForm3(std::vector<std::string> labels, std::string current_label, SaveAction save);

  // Shows the dialog modally over the parent until one of its buttons closes it. Returns true
  // when a save went through, false after Cancel.
  bool execute(Gtk::Window& parent);

  // The preset number for a text of the combo box: the position (1 based) of the list text that
  // equals it byte for byte, else 1. No case folding and no trimming.
  static int preset_number_for(const std::string& text, const std::vector<std::string>& labels);

  Gtk::Label Label1;
  Gtk::Label Label2;
  Gtk::ComboBoxText ComboBox1{true};
  Gtk::Button Button1;
  Gtk::Button Button2;

 protected:
  void on_show() override;
  bool on_delete_event(GdkEventAny* event) override;

 private:
  void FormCreate();
  void FormShow();
  void Button1Click();
  void Button2Click();

  std::vector<std::string> labels_;
  std::string current_label_;
  SaveAction save_;
  Gtk::Fixed layout_;
  bool saved_ = false;
};

// The preset labels in the order the dialog lists them.
std::vector<std::string> preset_labels();

// The settings command of the main menu: a fresh dialog over the main window, showing the
// current preset. Saving makes the chosen preset's user agent the one that tabs opened from now
// on get, and stores its number in the settings file. Returns whether a save went through.
bool run_settings_dialog(Gtk::Window& main_window, settings::IniFile& settings_file);

}  // namespace lanyou::dialogs
