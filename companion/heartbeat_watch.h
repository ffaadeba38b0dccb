// Decides when the companion service should stop because the browser that writes its heartbeat
// is gone. Start with HeartbeatWatch::check.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace lanyou::companion {

class HeartbeatWatch {
 public:
  HeartbeatWatch(std::filesystem::path settings_file, std::chrono::seconds grace, std::int64_t max_age_seconds);

  // Nothing while the service should keep running; otherwise the reason to stop, as one line.
  // During the grace time after construction the heartbeat is not looked at.
  std::optional<std::string> check() const;

 private:
  std::filesystem::path settings_file_;
  std::chrono::steady_clock::time_point checks_from_;
  std::int64_t max_age_seconds_;
};

}  // namespace lanyou::companion
