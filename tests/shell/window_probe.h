// The window's widgets and event handlers as the tests see them: the tests read the widgets'
// state and raise the events a widget would. Commands go through the window's actions instead
// (TForm1::activate_action).
#pragma once

#include "shell/fmMain.h"

#include <string>

namespace lanyou::shell::window_tests {

class WindowProbe {
 public:
  explicit WindowProbe(TForm1& form) : form_(form) {}

  Gtk::MenuBar& MainMenu1() { return form_.MainMenu1; }
  Gtk::MenuItem& MenuBrowser() { return form_.MenuBrowser; }
  Gtk::MenuItem& MenuHelp() { return form_.MenuHelp; }
  Gtk::MenuItem& N2() { return form_.N2; }
  Gtk::MenuItem& N3() { return form_.N3; }
  Gtk::MenuItem& N5() { return form_.N5; }
  Gtk::MenuItem& N6() { return form_.N6; }
  Gtk::Menu& tab_pop() { return form_.tab_pop; }
  Gtk::Overlay& ClientArea() { return form_.ClientArea; }
  Gtk::Fixed& Panel1() { return form_.Panel1; }
  Gtk::ComboBoxText& IEAddress1() { return form_.IEAddress1; }
  Gtk::Button& BtnBack() { return form_.BtnBack; }
  Gtk::Button& BtnGo() { return form_.BtnGo; }
  Gtk::Button& BtnStop() { return form_.BtnStop; }
  Gtk::Button& BtnRefresh() { return form_.BtnRefresh; }
  Gtk::Button& newtab() { return form_.newtab; }
  Gtk::Notebook& PageControl1() { return form_.PageControl1; }
  Gtk::Label& StatusBar1() { return form_.StatusBar1; }
  Gtk::ProgressBar& LoadProgress() { return form_.LoadProgress; }
  Gtk::Button& OpenDownloads() { return form_.OpenDownloads; }
  Gtk::Label& SettingsUnsaved() { return form_.SettingsUnsaved; }
  Gtk::Label& PlacesNotice() { return form_.PlacesNotice; }
  FindBar& FindBar1() { return form_.FindBar1; }

  // Events the tests raise as the tab strip and the address box would.
  void PageControl1MouseDown(GdkEventButton* event) { form_.PageControl1MouseDown(event); }
  void IEAddress1KeyDown(GdkEventKey* event) { form_.IEAddress1KeyDown(event); }
  void SyncWithActiveTab() { form_.SyncWithActiveTab(); }
  std::string gethref() const { return form_.gethref(); }
  const std::string& PageSourceText() const { return form_.PageSourceText; }

 private:
  TForm1& form_;
};

}  // namespace lanyou::shell::window_tests
