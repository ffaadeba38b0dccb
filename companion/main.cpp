// The companion proxy service: a local HTTP forward proxy (plain requests and CONNECT tunnels)
// that stops by itself once the browser's heartbeat fails. Start reading at main.
#include <signal.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "companion/companion_config.h"
#include "companion/heartbeat_watch.h"
#include "proxy/proxy_server.h"
#include "settings/app_paths.h"
#include "settings/command_line.h"
#include "settings/ini_file.h"

namespace {

constexpr const char* kName = "redurereriraduduzavo";

void log_line(std::string_view line) {
  // One write per line, so lines of different io threads never interleave.
  std::string text = std::string(kName) + ": " + std::string(line) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string bind_hint(const lanyou::companion::CompanionConfig& config) {
  if (config.port == 0 || config.port >= 1024) return {};
  return " (a port below 1024 needs root or the capability: sudo setcap cap_net_bind_service=+ep " +
         lanyou::settings::ExePath().string() + "/" + kName + ")";
}

constexpr lanyou::settings::ProgramUsage kUsage{
    .name = kName,
    .synopsis = "",
    .description =
        "The browser's companion proxy service: a local HTTP forward proxy (plain requests and CONNECT\n"
        "tunnels) that the browser starts beside itself. It listens on 127.0.0.1:998, or on the\n"
        "loopback host:port that LANYOU_COMPANION names, and stops by itself once the browser's\n"
        "heartbeat in the settings file fails. It takes no arguments.\n\n"
        "  -h, --help     print this help and exit\n"
        "      --version  print the version and exit\n",
};

}  // namespace

int main(int argc, char** argv) {
  if (auto status = lanyou::settings::read_command_line(argc, argv, kUsage, std::cout, std::cerr).exit_status) {
    return *status;
  }
  // SIGTERM and SIGINT are taken synchronously by the main thread below; io threads inherit the mask.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  try {
    const auto config = lanyou::companion::load_companion_config();
    const std::filesystem::path settings_path = lanyou::settings::settings_file_path();
    // Without a readable settings file no heartbeat arrives, and the service stops after its grace.
    if (auto problem = lanyou::settings::IniFile(settings_path).problem()) log_line(*problem);
    const lanyou::companion::HeartbeatWatch watch(settings_path, config.grace, config.max_age_seconds);
    lanyou::proxy::ProxyOptions options;
    options.address = config.host;
    options.port = config.port;
    options.log = log_line;
    lanyou::proxy::ProxyServer proxy(options);
    try {
      proxy.start();
    } catch (const std::exception& e) {
      log_line("cannot listen on " + config.host + ":" + std::to_string(config.port) + ": " + e.what() +
               bind_hint(config));
      return 1;
    }
    std::cout << kName << " listening on " << config.host << ":" << proxy.port() << std::endl;

    const timespec tick{1, 0};
    for (;;) {
      if (sigtimedwait(&stop_signals, nullptr, &tick) > 0) return 0;
      if (auto reason = watch.check()) {
        log_line(*reason + "; stopping");
        return 0;
      }
    }
  } catch (const std::exception& e) {
    log_line(e.what());
    return 2;
  }
}
