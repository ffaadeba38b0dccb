// Writes and checks the heartbeat ("TIME" and its digest "TIMED") in the settings file.
// Start at WriteHeartbeat; local_now and LocalUnixSeconds turn the clock into the stored number.
#include "service/heartbeat.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <ctime>

#include "settings/app_paths.h"

namespace lanyou::service {
namespace {

constexpr double kUnixEpochDay = 25569.0;  // 1970-01-01 in days since 1899-12-30
constexpr double kSecondsPerDay = 86400.0;

std::string digest_text(std::int64_t seconds) { return DigestToHex(HeartbeatDigest(std::to_string(seconds))); }

}  // namespace

LocalDateTime local_now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  const double local_seconds = static_cast<double>(now.tv_sec + local.tm_gmtoff) + now.tv_nsec / 1e9;
  return kUnixEpochDay + local_seconds / kSecondsPerDay;
}

std::int64_t LocalUnixSeconds(LocalDateTime t) {
  // nearbyint rounds in the default mode, to nearest with halves to even.
  return static_cast<std::int64_t>(std::nearbyint((t - kUnixEpochDay) * kSecondsPerDay));
}

void WriteHeartbeat(settings::IniFile& settings, const LocalClock& clock) {
  // Two readings of the clock, as the companion expects; one write, so the file never holds a
  // new time beside an old digest, which the companion would take for a forgery.
  const std::string time = std::to_string(LocalUnixSeconds(clock()));
  const std::string digest = digest_text(LocalUnixSeconds(clock()));
  settings.write_keys(settings::kSettingSection, {{kTimeKey, time}, {kTimeDigestKey, digest}});
}

void WriteHeartbeat() {
  settings::IniFile settings(settings::settings_file_path());
  WriteHeartbeat(settings);
}

HeartbeatState check_heartbeat(const settings::IniFile& settings, std::int64_t now_seconds,
                               std::int64_t max_age_seconds) {
  const auto values = settings.read_keys(settings::kSettingSection, {kTimeKey, kTimeDigestKey}, "");
  const std::string& time_text = values[0];
  const std::string& digest = values[1];
  std::int64_t time = 0;
  const char* end = time_text.data() + time_text.size();
  auto [stop, error] = std::from_chars(time_text.data(), end, time);
  if (digest.empty() || error != std::errc() || stop != end) return HeartbeatState::missing;
  const bool same_second = digest == DigestToHex(HeartbeatDigest(time_text));
  const bool next_second = time < INT64_MAX && digest == digest_text(time + 1);
  if (!same_second && !next_second) return HeartbeatState::forged;
  const std::int64_t age = now_seconds - time;
  if (age > max_age_seconds || age < -max_age_seconds) return HeartbeatState::stale;
  return HeartbeatState::fresh;
}

}  // namespace lanyou::service
