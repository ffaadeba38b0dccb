// The service watchdog: leave a heartbeat, probe the companion proxy, relaunch it when it fails.
// Start at WatchService (one check) and Watchdog (runs checks on a worker, one at a time).
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stop_token>
#include <string>
#include <thread>

#include "service/heartbeat.h"
#include "service/process_control.h"

namespace lanyou::service {

// The probe waits this long for the proxy's connection, and this long for the whole answer,
// so a proxy that accepts and never answers cannot hold a check past the timer's period.
inline constexpr std::chrono::milliseconds kProbeConnectTimeout{3000};
inline constexpr std::chrono::milliseconds kProbeTotalTimeout{8000};

struct WatchdogConfig {
  std::string companion_address;      // "host:port" of the companion proxy
  std::string probe_url;              // fetched through it; its page holds "refresh"
  std::filesystem::path service_dir;  // the folder the companion executable is launched from
  // The companion's file name: a relaunch ends every process of this user so named, then
  // starts the one in service_dir. Tests name their stand-in uniquely, so they end only theirs.
  std::string service_executable = kServiceExecutableName;
  std::filesystem::path settings_file;  // where the heartbeat goes
  std::chrono::milliseconds probe_total_timeout = kProbeTotalTimeout;
  LocalClock clock = local_now;

  // The program's own: LANYOU_COMPANION or the build's companion address, LANYOU_PROBE_URL or
  // the build's probe target, the executable's folder, LANYOU_COMPANION_EXECUTABLE or
  // kServiceExecutableName, and settings_file_path().
  static WatchdogConfig from_environment();
};

// The body of the probe target fetched through the proxy at `companion_address` (the default
// request headers, no redirects), or the empty text on any failure: refused, no connection
// within kProbeConnectTimeout, no whole answer within `total_timeout`, an error status, a broken
// answer, or a stop request.
std::string ProbeProxy(const std::string& companion_address, const std::string& probe_url,
                       std::chrono::milliseconds total_timeout = kProbeTotalTimeout, std::stop_token stop = {});

enum class WatchOutcome {
  failed,             // a step failed (the settings file could not be written); the check ended there
  service_alive,      // the probe's answer held "refresh"
  service_restarted,  // it did not, so the service was ended and launched again
  stopped,            // a stop request came during the probe; the service was left as it is
};

// One check: WriteHeartbeat, then ProbeProxy, then StartService when the answer lacks
// "refresh" (exact case). Never throws: a failed step ends the check, and the next one tries again.
WatchOutcome WatchService(const WatchdogConfig& config, std::stop_token stop = {}) noexcept;

// Runs WatchService on a worker thread for each Tick, but never two at once: a tick that comes
// while a check still runs starts nothing. Tick and Stop belong to one thread (the UI thread).
class Watchdog {
 public:
  explicit Watchdog(WatchdogConfig config);
  ~Watchdog();  // stops as Stop does
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // Starts a check unless one still runs; returns whether it started one.
  bool tick();
  // Whether a check is running.
  bool Busy() const { return busy_.load(); }
  // Asks a running check to end (its probe gives up within about a second, and no service is
  // launched) and waits for it.
  void Stop();

 private:
  const WatchdogConfig config_;
  std::atomic<bool> busy_{false};
  std::jthread worker_;
};

}  // namespace lanyou::service
