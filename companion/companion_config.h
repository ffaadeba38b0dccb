// What the companion proxy service reads from its environment: where it listens and how
// patiently it waits for the browser's heartbeat. Start with load_companion_config.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::companion {

struct CompanionConfig {
  std::string host = "127.0.0.1";
  std::uint16_t port = 998;
  // No heartbeat is demanded during this time after start: the browser writes one before it
  // launches the service, but a relaunched service must not race a browser that is busy.
  std::chrono::seconds grace{30};
  // A heartbeat older than this means the browser is gone.
  std::int64_t max_age_seconds = 60;
};

// "host:port" with a loopback address (127.0.0.0/8 or ::1, IPv6 in brackets); port 0 lets the
// system choose. Anything else gives nothing, so the service never listens on another interface.
std::optional<std::pair<std::string, std::uint16_t>> parse_loopback_endpoint(std::string_view text);

// Reads LANYOU_COMPANION (the endpoint, default from the build settings) and the test knobs
// LANYOU_COMPANION_GRACE_SECONDS and LANYOU_HEARTBEAT_MAX_AGE_SECONDS. Throws
// std::invalid_argument with a message for the user when a value is not acceptable.
CompanionConfig load_companion_config();

}  // namespace lanyou::companion
