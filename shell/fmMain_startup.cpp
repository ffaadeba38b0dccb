// Start-up, shutdown and the watchdog tick of the main window.
// Start with FormShow: the start-up sequence runs there once, in its fixed order.
#include "shell/fmMain.h"

#include "service/heartbeat.h"
#include "settings/app_paths.h"
#include "settings/ini_file.h"
#include "settings/presets.h"

namespace lanyou::shell {

void TForm1::FormShow() {
  if (shown_once_) return;
  shown_once_ = true;
  run_startup_sequence();
}

void TForm1::run_startup_sequence() {
  // The preset stored in the settings file gives the user agent of the tabs to come.
  settings::IniFile settings_file(settings::SettingsFilePath());
  settings::LoadCurrentUserAgent(settings_file);
  // The heartbeat is in the file before the companion service starts, so the service finds it.
  service::WriteHeartbeat(settings_file);
  AppVersion = "Beta 1.0.0";
  OpenTab(options_.home_url);
  SyncWithActiveTab();
}

void TForm1::apply_site_routing(const std::string&) {}

void TForm1::FormClose() { hide(); }

void TForm1::N5Click() { FormClose(); }

bool TForm1::netchkTimer() { return true; }

// The page menu's link and source commands and the dialogs of the main menu are added onto
// these handlers.
void TForm1::N2Click() {}
void TForm1::N3Click() {}
void TForm1::N11Click() {}
void TForm1::UA1Click() {}
void TForm1::N9Click() {}

}  // namespace lanyou::shell
