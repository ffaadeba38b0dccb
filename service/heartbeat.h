// The heartbeat the browser leaves in the settings file for its companion service, and its check.
// Start at WriteHeartbeat (browser side) and check_heartbeat (companion side).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "service/heartbeat_digest.h"
#include "settings/ini_file.h"

namespace lanyou::service {

// The keys of the heartbeat in the "setting" section.
inline constexpr const char* kTimeKey = "TIME";
inline constexpr const char* kTimeDigestKey = "TIMED";

// A local date and time as days since 1899-12-30 00:00, the time of day as the fraction.
using LocalDateTime = double;
// A source of the current local date and time; tests pin it.
using LocalClock = std::function<LocalDateTime()>;

// The system clock's current local wall-clock time (the time-zone offset applied).
LocalDateTime local_now();

// Seconds from 1970-01-01 00:00:00 to the local wall-clock time `t`, counted as if it were UTC:
// round((t - 25569) * 86400), an exact half going to the even neighbour.
std::int64_t LocalUnixSeconds(LocalDateTime t);

// Writes "TIME" (the decimal LocalUnixSeconds of one clock reading), then "TIMED" (the hex
// HeartbeatDigest of the decimal LocalUnixSeconds of a second reading). Throws like
// IniFile::write; a failed "TIME" write leaves "TIMED" unwritten.
void WriteHeartbeat(settings::IniFile& settings, const LocalClock& clock = local_now);
// The same on the program's settings file (settings_file_path).
void WriteHeartbeat();

enum class HeartbeatState {
  fresh,    // written recently by a browser that knows the digest
  missing,  // "TIME" or "TIMED" absent, or "TIME" not a decimal number
  forged,   // "TIMED" is not the digest of "TIME"
  stale,    // "TIME" lies more than the allowed age away from now
};

// Checks the heartbeat in `settings` against the local time `now_seconds` (LocalUnixSeconds of
// now). "TIMED" may belong to the second after "TIME", because the browser reads the clock twice.
// A "TIME" more than `max_age_seconds` away from now in either direction is stale.
HeartbeatState check_heartbeat(const settings::IniFile& settings, std::int64_t now_seconds,
                               std::int64_t max_age_seconds);

}  // namespace lanyou::service
