// The watchdog on the real window: the companion service that start-up launched is killed, and
// a later tick of netchk finds the probe failing and launches it again.
#include "tests/shell/shell_fixture.h"

#include "platform/process.h"
#include "service/process_control.h"
#include "settings/app_paths.h"
#include "tests/support/raw_client.h"
#include "tests/support/scoped_env.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

namespace lanyou::shell::window_tests {
namespace {

class WatchdogTest : public ShellTest {
 protected:
  WatchdogTest()
      : companion_(options_.exe_dir / options_.watchdog.service_executable),
        companion_address_("LANYOU_COMPANION", test_support::unused_address()) {
    std::filesystem::copy_file(LANYOU_TEST_COMPANION, companion_, std::filesystem::copy_options::overwrite_existing);
    // The watchdog probes the companion where the launched companion listens: the companion
    // reads its address from its own environment.
    options_.watchdog.companion_address = std::getenv("LANYOU_COMPANION");
    options_.watchdog.probe_url = server_.url("/portal");
    options_.netchk_interval = 400ms;
  }
  ~WatchdogTest() override {
    form_.reset();
    if (auto pid = companion_pid()) platform::kill_process(*pid);
    std::filesystem::remove(companion_);
  }

  test_support::Response serve(const test_support::Request& request) override {
    if (request.target.find("/portal") != std::string::npos) {
      return html_page("portal", "<meta http-equiv=\"refresh\" content=\"30\">");
    }
    return ShellTest::serve(request);
  }

  // The companion launched from the program folder, when one runs.
  std::optional<pid_t> companion_pid() const {
    for (const auto& process : platform::list_own_processes()) {
      if (process.executable == companion_.string()) return process.pid;
    }
    return std::nullopt;
  }

  std::size_t probes() const {
    std::size_t count = 0;
    for (const auto& request : server_.requests()) count += request.target.find("/portal") != std::string::npos;
    return count;
  }

  std::filesystem::path companion_;
  test_support::ScopedEnv companion_address_;
};

TEST_F(WatchdogTest, RelaunchesACompanionThatWasKilled) {
  open_window(server_.url("/wap"));
  ASSERT_TRUE(wait_for([&] { return companion_pid().has_value(); }, 10s));
  const pid_t first = *companion_pid();
  ASSERT_TRUE(wait_for([&] { return probes() > 0; }, 15s)) << "the probe reaches the portal through the companion";

  ASSERT_TRUE(platform::kill_process(first));
  ASSERT_TRUE(wait_for([&] { return companion_pid() && *companion_pid() != first; }, 20s));
  const std::size_t before = probes();
  EXPECT_TRUE(wait_for([&] { return probes() > before; }, 15s)) << "the new companion answers the probe";
}

}  // namespace
}  // namespace lanyou::shell::window_tests
