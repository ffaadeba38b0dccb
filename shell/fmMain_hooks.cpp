// The main menu's commands that open the small windows: the settings dialog and the about box.
// Each opening gets a fresh dialog, shown modally over the main window.
#include "shell/fmMain.h"

#include "settings/about.h"
#include "settings/settings.h"

namespace lanyou::shell {

void TForm1::UA1Click() { settings::RunSettingsDialog(*this); }

void TForm1::N9Click() {
  settings::TForm4 about;
  about.Execute(*this);
}

}  // namespace lanyou::shell
