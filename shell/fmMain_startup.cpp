// Start-up, shutdown and the watchdog tick of the main window.
// Start with FormShow: the start-up sequence runs there once, in its fixed order.
#include "shell/fmMain.h"

#include "filter/local_deck.h"
#include "service/heartbeat.h"
#include "service/process_control.h"
#include "service/routing.h"
#include "settings/ini_file.h"
#include "settings/presets.h"
#include "settings/wap_gateway_setting.h"
#include "service/update_check.h"

#include <glib.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace lanyou::shell {

void TForm1::FormShow() {
  if (shown_once_) return;
  shown_once_ = true;
  run_startup_sequence();
}

void TForm1::run_startup_sequence() {
  // The preset stored in the settings file gives the user agent of the tabs to come.
  settings::IniFile settings_file(options_.settings_file);
  // Something other than a file at the settings path (a folder, say) leaves the browser on its
  // defaults; it says so once on standard error, and a note in the status row stays up, the
  // reason in its tooltip.
  if (const std::optional<std::string> problem = settings_file.problem()) {
    g_warning("%s", problem->c_str());
    SettingsUnsaved.set_tooltip_text("设置文件 " + options_.settings_file.string() + " 无法使用，本次使用默认设置。\n" +
                                     *problem);
    SettingsUnsaved.show();
  }
  settings::load_current_user_agent(settings_file);
  AppVersion = service::AppVersion;
  // The heartbeat goes into the file before the companion service starts, so the service finds
  // it. Both wait on the disk and the process list, so they run beside the window's start
  // rather than in front of the first page; their order stays the same.
  companion_launch_ = std::jthread([settings_path = options_.settings_file, exe_dir = options_.exe_dir,
                                    name = options_.watchdog.service_executable] {
    try {
      settings::IniFile file(settings_path);
      service::WriteHeartbeat(file);
      service::StartService(exe_dir, name);
    } catch (const std::exception& error) {
      g_debug("the companion service was not started: %s", error.what());
    }
  });
  // The update check asks the maker's version page on a thread of its own. When it names
  // another version, the prompt comes up beside this window, and every way out of it closes
  // this window, which ends the program.
  update_prompter_ = std::make_unique<dialogs::UpdatePrompter>(*this, [this] { close(); });
  update_prompter_->start([version = AppVersion, version_url = options_.version_url](std::stop_token stop) {
    return service::CheckForUpdate(stop, version, version_url);
  });
  // Converted pages link their style sheet under the resource scheme (ExePathUrl); the filter
  // is in place before the first tab opens, so even the home page arrives converted.
  start_filter();
  start_push_listener();
  OpenTab(options_.home_url);
  SyncWithActiveTab();
  restore_last_session();
}

void TForm1::restore_last_session() {
  // The tabs of the last run open after the first tab, the one in front then in front again.
  // The setting RestoreTabs=0 turns this off.
  settings::IniFile settings_file(options_.settings_file);
  if (settings_file.read(settings::kSettingSection, "RestoreTabs", "1") == "0") return;
  const profile::SessionTabs& last = keeper_->last_session();
  int front = -1;
  for (std::size_t i = 0; i < last.urls.size(); ++i) {
    // The last run's first tab is usually this run's first tab, the home page: it opens once.
    if (i == 0 && last.urls[0] == options_.home_url) {
      if (last.active == 0) front = 0;
      continue;
    }
    OpenTab(last.urls[i]);
    if (static_cast<int>(i) == last.active) front = page_count() - 1;
  }
  if (front >= 0 && front != active_index()) PageControl1.set_current_page(front);
}

void TForm1::start_filter() {
  filter::FilterProxyOptions proxy_options;
  proxy_options.exe_path_url = web::WebContext::kResourceRootUrl;
  proxy_options.runtime_script_base = web::WebContext::kResourceRootUrl;
  proxy_options.log = [](std::string_view line) {
    g_debug("filter: %.*s", static_cast<int>(line.size()), line.data());
  };
  proxy_options.wap_gateway =
      filter::gateway_of(settings::read_wap_gateway_setting(settings::IniFile(options_.settings_file)));
  auto proxy = std::make_unique<filter::FilterProxy>(std::move(proxy_options));
  try {
    proxy->start();
  } catch (const std::exception& error) {
    // Without the filter, pages come straight from the network and WML arrives unconverted.
    g_debug("the filtering proxy did not start: %s", error.what());
    return;
  }
  encoding_->apply_saved(proxy->site_charsets());
  web_context_->use_proxy("127.0.0.1", proxy->port());
  filter_ = std::move(proxy);
}

void TForm1::serve_local_decks() {
  // The same style and runtime as pages through the filter. The settings go with the reader,
  // which may still run on a worker thread after the window has gone.
  auto settings = std::make_shared<filter::FilterSettings>();
  settings->exe_path_url = web::WebContext::kResourceRootUrl;
  settings->runtime_script_base = web::WebContext::kResourceRootUrl;
  settings->log = [](std::string_view line) {
    g_debug("local deck: %.*s", static_cast<int>(line.size()), line.data());
  };
  web_context_->serve_local_decks(
      [settings, exchanges = local_exchanges_](const std::filesystem::path& file) -> std::optional<web::LocalReply> {
        const auto started = std::chrono::steady_clock::now();
        auto local = filter::read_local_file(file, *settings);
        if (!local) return std::nullopt;
        if (!local->deck_charset.empty()) {
          const auto took =
              std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
          exchanges->record(filter::local_deck_exchange(file, *local, took));
        }
        return web::LocalReply{std::move(local->media_type), std::move(local->headers), std::move(local->body)};
      });
}

void TForm1::apply_site_routing(const std::string& url) {
  // The decision holds for every later request of every tab.
  if (filter_ && active_page()) {
    service::ApplySiteRouting(url, *filter_, {options_.routed_sites, options_.watchdog.companion_address});
  }
}

void TForm1::FormClose() {
  // Every running copy of the program ends, this one included; nothing is asked or saved.
  // The program's file name is what follows the last "/" of its path; LastPathSegment then
  // leaves it as it is.
  // What is queued for the places database is written first: the end comes without clean-up.
  if (keeper_) keeper_->store().flush();
  service::EnablePrivilege("SeDebugPrivilege", true);
  const std::string own_name = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  service::KillTask(service::LastPathSegment(service::LastPathSegment(own_name)));
}

void TForm1::N5Click() { FormClose(); }

bool TForm1::netchkTimer() {
  // The check runs on a worker: heartbeat, probe through the companion, relaunch when the
  // answer lacks "refresh". A tick while the last check still runs starts nothing.
  watchdog_->tick();
  return true;
}

}  // namespace lanyou::shell
