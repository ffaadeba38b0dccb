// The settings dialog TForm3: six preset labels in an editable combo box, Save and Cancel.
// Start with Button1Click, which turns the typed or chosen text into a preset number.
#include "dialogs/settings.h"

#include "dialogs/dialog_support.h"
#include "settings/presets.h"

#include <glib.h>

#include <exception>

namespace lanyou::dialogs {

TForm3::TForm3(std::vector<std::string> labels, std::string current_label, SaveAction save)
    : labels_(std::move(labels)), current_label_(std::move(current_label)), save_(std::move(save)) {
  set_title("岚柚浏览器 参数设置");
  set_resizable(true);
  // No title-bar buttons at all: the dialog is left through its two buttons.
  set_deletable(false);
  set_type_hint(Gdk::WINDOW_TYPE_HINT_DIALOG);
  place_window(*this, 560, 267, 403, 343);
  set_looks(*this, font_css(11, kFontMsSansSerif));

  Label1.set_text("浏览器UA设置 ");
  Label1.set_size_request(108, 21);
  Label1.set_xalign(0);
  set_looks(Label1, font_css(16, kFontYaHei));
  Label2.set_text("UA设置将在新开标签时生效 ");
  Label2.set_size_request(140, 15);
  Label2.set_xalign(0);
  set_looks(Label2, font_css(11, kFontYaHei) + " color: blue;");
  ComboBox1.set_size_request(145, 19);
  Button1.set_label("保  存");
  Button1.set_size_request(75, 25);
  Button2.set_label("取  消");
  Button2.set_size_request(75, 25);

  layout_.put(Label1, 32, 48);
  layout_.put(Label2, 32, 80);
  layout_.put(ComboBox1, 152, 48);
  layout_.put(Button1, 72, 232);
  layout_.put(Button2, 216, 232);
  // Focus moves from the combo box to Save, then to Cancel.
  layout_.set_focus_chain({&ComboBox1, &Button1, &Button2});
  add(layout_);
  layout_.show_all();

  Button1.signal_clicked().connect(sigc::mem_fun(*this, &TForm3::Button1Click));
  Button2.signal_clicked().connect(sigc::mem_fun(*this, &TForm3::Button2Click));
  FormCreate();
}

bool TForm3::execute(Gtk::Window& parent) {
  run_modal(*this, parent);
  return saved_;
}

int TForm3::preset_number_for(const std::string& text, const std::vector<std::string>& labels) {
  for (std::size_t i = 0; i < labels.size(); ++i) {
    if (labels[i] == text) return static_cast<int>(i) + 1;
  }
  return 1;
}

void TForm3::on_show() {
  FormShow();
  Gtk::Window::on_show();
}

bool TForm3::on_delete_event(GdkEventAny*) {
  // A close request from the window manager (the dialog offers none itself) counts as Cancel.
  Button2Click();
  return true;
}

void TForm3::FormCreate() {
  for (const auto& label : labels_) ComboBox1.append(label);
}

void TForm3::FormShow() { ComboBox1.get_entry()->set_text(current_label_); }

void TForm3::Button1Click() {
  const int number = preset_number_for(ComboBox1.get_entry()->get_text(), labels_);
  try {
    save_(number);
  } catch (const std::exception& error) {
    // The choice could not be stored: nothing changed, so the dialog stays open as it was.
    g_debug("settings: saving preset %d failed: %s", number, error.what());
    return;
  } catch (...) {
    g_debug("settings: saving preset %d failed", number);
    return;
  }
  saved_ = true;
  hide();
}

void TForm3::Button2Click() { hide(); }

std::vector<std::string> preset_labels() {
  std::vector<std::string> labels;
  for (const settings::Preset& preset : settings::kPresets) labels.emplace_back(preset.label);
  return labels;
}

bool run_settings_dialog(Gtk::Window& main_window, settings::IniFile& settings_file) {
  TForm3 dialog(preset_labels(), settings::CurrentPresetLabel(), [&settings_file](int number) {
    // UserAgentFor throws before anything changes when the file cannot be written.
    settings::set_current_user_agent(settings::UserAgentFor(settings_file, number));
  });
  return dialog.execute(main_window);
}

}  // namespace lanyou::dialogs
