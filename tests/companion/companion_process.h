// Runs a copy of the companion service in a temporary folder, so its settings file is that
// folder's. Start with CompanionProcess's constructor.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lanyou::companion {

class CompanionProcess {
 public:
  // Copies the service into `folder` and starts it on a system-chosen loopback port. The copy
  // has a name of its own: other tests on this machine end every process that carries the
  // service's real name.
  explicit CompanionProcess(const test_support::TempDir& folder, const test_support::EnvList& extra_env = {});

  // The port it listens on; 0 when it stopped before it said so.
  std::uint16_t port() const { return port_; }
  // "127.0.0.1:<port>" for curl -x.
  std::string proxy() const { return "127.0.0.1:" + std::to_string(port_); }
  test_support::ChildProcess& process() { return *process_; }
  // The most memory the service has used so far, in KiB (VmHWM).
  long peak_memory_kib() const;

 private:
  std::unique_ptr<test_support::ChildProcess> process_;
  std::uint16_t port_ = 0;
};

// Writes a heartbeat into `folder`'s settings file as the browser does, or with the values given.
void write_fresh_heartbeat(const test_support::TempDir& folder);
void write_heartbeat_values(const test_support::TempDir& folder, const std::string& time, const std::string& digest);

}  // namespace lanyou::companion
