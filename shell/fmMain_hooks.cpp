// The commands of the page menu and of the main menu's dialogs, attached to the main window.
// The page menu's link commands read the hit test that the page menu stored when it opened.
#include "shell/fmMain.h"

namespace lanyou::shell {

std::string TForm1::gethref() const {
  return popup_hit_.link_uri.empty() ? popup_hit_.image_uri : popup_hit_.link_uri;
}

// The page menu's link and source commands and the dialogs of the main menu attach here.
void TForm1::N2Click() {}
void TForm1::N3Click() {}
void TForm1::N11Click() {}
void TForm1::UA1Click() {}
void TForm1::N9Click() {}

}  // namespace lanyou::shell
