// Keeps the companion service alive: heartbeat, probe through the proxy, relaunch on failure.
// Start at WatchService; Watchdog::tick is how the browser's ten-second timer runs it.
#include "service/watchdog.h"

#include "lanyou/build_settings.h"
#include "platform/http_client.h"
#include "service/process_control.h"
#include "settings/app_paths.h"
#include "settings/env_or.h"

namespace lanyou::service {

WatchdogConfig WatchdogConfig::from_environment() {
  WatchdogConfig config;
  config.companion_address = settings::companion_address();
  config.probe_url = settings::env_or("LANYOU_PROBE_URL", build_settings::kProbeUrl);
  config.service_dir = settings::ExePath();
  config.service_executable = settings::env_or("LANYOU_COMPANION_EXECUTABLE", kServiceExecutableName);
  config.settings_file = settings::settings_file_path();
  return config;
}

std::string ProbeProxy(const std::string& companion_address, const std::string& probe_url,
                       std::chrono::milliseconds total_timeout, std::stop_token stop) {
  platform::HttpGetOptions options;
  options.proxy = companion_address;
  options.connect_timeout = kProbeConnectTimeout;
  options.total_timeout = total_timeout;
  options.stop = std::move(stop);
  platform::HttpResult result = platform::http_get(probe_url, options);
  return result.ok() ? std::move(result.body) : std::string();
}

WatchOutcome WatchService(const WatchdogConfig& config, std::stop_token stop) noexcept {
  try {
    settings::IniFile settings(config.settings_file);
    WriteHeartbeat(settings, config.clock);
    const std::string answer = ProbeProxy(config.companion_address, config.probe_url, config.probe_total_timeout, stop);
    if (answer.find("refresh") != std::string::npos) return WatchOutcome::service_alive;
    // A probe cut short by the program's end says nothing about the service.
    if (stop.stop_requested()) return WatchOutcome::stopped;
    StartService(config.service_dir, config.service_executable);
    return WatchOutcome::service_restarted;
  } catch (...) {
    // Nothing is shown or logged; the next tick tries again.
    return WatchOutcome::failed;
  }
}

Watchdog::Watchdog(WatchdogConfig config) : config_(std::move(config)) {}

Watchdog::~Watchdog() { Stop(); }

bool Watchdog::tick() {
  if (busy_.load()) return false;
  if (worker_.joinable()) worker_.join();  // the previous check has finished
  busy_.store(true);
  worker_ = std::jthread([this](std::stop_token stop) {
    WatchService(config_, stop);
    busy_.store(false);
  });
  return true;
}

void Watchdog::Stop() {
  if (!worker_.joinable()) return;
  worker_.request_stop();
  worker_.join();
}

}  // namespace lanyou::service
