// The heartbeat check of the companion: the settings file's "TIME" and "TIMED" against the clock.
// Start reading at HeartbeatWatch::check.
#include "companion/heartbeat_watch.h"

#include "service/heartbeat.h"
#include "settings/ini_file.h"

namespace lanyou::companion {

// The end of the grace time is fixed here, on the steady clock, so setting the system's time
// neither shortens nor extends it. A grace of 0 lets the very first check look at the heartbeat.
HeartbeatWatch::HeartbeatWatch(std::filesystem::path settings_file, std::chrono::seconds grace,
                               std::int64_t max_age_seconds)
    : settings_file_(std::move(settings_file)),
      checks_from_(std::chrono::steady_clock::now() + grace),
      max_age_seconds_(max_age_seconds) {}

std::optional<std::string> HeartbeatWatch::check() const {
  if (std::chrono::steady_clock::now() < checks_from_) return std::nullopt;
  // Built anew on every call, so no earlier reading of the settings is kept between checks.
  const settings::IniFile file(settings_file_);
  // The heartbeat's age is judged by local calendar time, unlike the grace time above.
  const auto now = service::LocalUnixSeconds(service::local_now());
  switch (service::check_heartbeat(file, now, max_age_seconds_)) {
    case service::HeartbeatState::fresh: return std::nullopt;
    case service::HeartbeatState::missing: return "no heartbeat of the browser in " + settings_file_.string();
    case service::HeartbeatState::forged: return "the heartbeat in " + settings_file_.string() + " does not verify";
    case service::HeartbeatState::stale:
      return "the browser's heartbeat is older than " + std::to_string(max_age_seconds_) + " s";
  }
  // Each state named above returns by itself; any other value would end here and keep the service
  // running.
  return std::nullopt;
}

}  // namespace lanyou::companion
