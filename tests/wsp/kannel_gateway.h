// The real Kannel WAP gateway for tests: bearerbox and wapbox started on loopback with a
// configuration written into a temporary folder, and stopped again by the owner. Kannel's WAP
// ports are fixed (9200 connectionless, 9201 sessions), so tests that start it run one at a
// time, and a start waits (two minutes at most) while another run's gateway holds them. Start
// at KannelGateway::start.
#pragma once

#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <memory>
#include <optional>
#include <string>

namespace lanyou::wsp::kannel_tests {

inline constexpr const char* kBearerbox = "/usr/sbin/bearerbox";
inline constexpr const char* kWapbox = "/usr/sbin/wapbox";
inline constexpr const char* kPpgPath = "/wappush";

struct KannelOptions {
  // The wapbox also runs Kannel's push proxy gateway (its `ppg` group) on a free port, taking
  // PAP requests from loopback only; see KannelGateway::ppg_port.
  bool push_proxy = false;
  // Kannel's log level: 0 logs every PDU (what tests read), 4 only panics (for measuring).
  int log_level = 0;
};

class KannelGateway {
 public:
  // True when Kannel is installed where Debian puts it.
  static bool installed();
  // Starts both boxes and waits (at most 20 s) until the gateway answers a connectionless
  // request; nothing, with the reason and the boxes' logs in error, when it does not. While
  // another gateway holds UDP ports 9200-9201 it waits for them first.
  static std::unique_ptr<KannelGateway> start(std::string& error, KannelOptions options = {});
  ~KannelGateway();
  KannelGateway(const KannelGateway&) = delete;
  KannelGateway& operator=(const KannelGateway&) = delete;

  // Stops wapbox and bearerbox (SIGTERM, then SIGKILL after a few seconds), as a gateway that
  // goes away; the destructor does the same for a gateway still running.
  void stop();
  // Stops wapbox alone: bearerbox keeps the UDP ports open, but nothing answers on them.
  void stop_wapbox();
  // The tail of both boxes' logs, for failure messages.
  std::string logs() const;
  // True when either box's whole log holds the text.
  bool logged(const std::string& text) const;
  // The push proxy gateway's HTTP port (its URL path is kPpgPath); 0 without one.
  std::uint16_t ppg_port() const { return ppg_port_; }

 private:
  enum class Started { ready, ports_taken, failed };
  KannelGateway() = default;
  Started start_boxes(const std::string& config, std::string& error);
  test_support::TempDir folder_;
  std::unique_ptr<test_support::ChildProcess> bearerbox_;
  std::unique_ptr<test_support::ChildProcess> wapbox_;
  std::uint16_t ppg_port_ = 0;
};

// The fixture of tests against a real gateway: one is started for each test, which skips itself
// when Kannel is not installed.
class WithKannelGateway : public ::testing::Test {
 protected:
  void SetUp() override;
  std::unique_ptr<KannelGateway> gateway_;
};

// A one-card WML 1.1 deck titled `title` that says `text`, as the tests' origins serve them.
std::string deck(const std::string& title, const std::string& text);

}  // namespace lanyou::wsp::kannel_tests
