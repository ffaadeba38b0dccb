// Starting the companion copy and waiting for its "listening on" line. Start at the constructor.
#include "tests/companion/companion_process.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "service/heartbeat.h"
#include "settings/app_paths.h"
#include "settings/ini_file.h"

namespace lanyou::companion {

// Returns normally even without a port: port_ stays 0 when the service exits early or prints no
// complete line within ten seconds, so callers check port() before using proxy().
CompanionProcess::CompanionProcess(const test_support::TempDir& folder, const test_support::EnvList& extra_env) {
  const auto binary = folder.path() / "companion-under-test";
  std::filesystem::copy_file(LANYOU_COMPANION_BINARY, binary, std::filesystem::copy_options::overwrite_existing);
  test_support::EnvList env = {{"LANYOU_COMPANION", "127.0.0.1:0"}};
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  process_ = std::make_unique<test_support::ChildProcess>(std::vector<std::string>{binary.string()}, env,
                                                          folder.path().string());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline && process_->running()) {
    const std::string out = process_->stdout_text();
    // The output is polled while the service is still writing, so the closing newline shows that
    // the port is complete; without it "4312" could be read from a half-written "43127".
    if (auto at = out.find("listening on 127.0.0.1:"); at != std::string::npos && out.back() == '\n') {
      // 23 is the length of the searched text, and stoi stops at the newline after the digits.
      port_ = static_cast<std::uint16_t>(std::stoi(out.substr(at + 23)));
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

long CompanionProcess::peak_memory_kib() const {
  std::ifstream status("/proc/" + std::to_string(process_->pid()) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // After the six characters of "VmHWM:", stol skips the padding and stops at the unit, so
    // "VmHWM:    5120 kB" gives 5120.
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  // Reached when the status file cannot be opened or has no such line.
  return -1;
}

void write_fresh_heartbeat(const test_support::TempDir& folder) {
  settings::IniFile file(folder.path() / settings::kSettingsFileName);
  service::WriteHeartbeat(file);
}

// Stores both strings unchecked, so a test can pair a current time with a wrong digest, or an old
// time with its matching one.
void write_heartbeat_values(const test_support::TempDir& folder, const std::string& time, const std::string& digest) {
  settings::IniFile file(folder.path() / settings::kSettingsFileName);
  file.write(settings::kSettingSection, service::kTimeKey, time);
  file.write(settings::kSettingSection, service::kTimeDigestKey, digest);
}

}  // namespace lanyou::companion
