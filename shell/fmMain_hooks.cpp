// The main menu's commands that open the small windows: the settings dialog and the about box.
// Each opening gets a fresh dialog, shown modally over the main window.
#include "shell/fmMain.h"

#include "dialogs/about.h"
#include "dialogs/settings.h"
#include "settings/ini_file.h"

namespace lanyou::shell {

void TForm1::UA1Click() {
  settings::IniFile settings_file(options_.settings_file);
  dialogs::run_settings_dialog(*this, settings_file);
}

void TForm1::N9Click() {
  dialogs::TForm4 about;
  about.execute(*this);
}

}  // namespace lanyou::shell
