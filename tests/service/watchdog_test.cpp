// Tests of the watchdog against a real loopback server standing in for the companion proxy and a
// stand-in companion executable: heartbeat, probe, relaunch, one check at a time, stop. Each test
// names its stand-in uniquely, so a relaunch ends only the test's own. Start at the Outcomes table.
#include "service/watchdog.h"

#include <signal.h>

#include <gtest/gtest.h>

#include "process_test_helpers.h"
#include "service/process_control.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/raw_client.h"
#include "tests/support/scoped_env.h"
#include "tests/support/unique_name.h"

namespace lanyou::service {
namespace {

using test_support::ChildProcess;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;
using test_support::TempDir;

constexpr const char* kProbeUrl = "http://portal.example/";

class WatchdogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    adopt_orphans();
    install_stand_in(folder_.path(), name_);
  }

  WatchdogConfig config_for(const std::string& companion_address) const {
    WatchdogConfig config;
    config.companion_address = companion_address;
    config.probe_url = kProbeUrl;
    config.service_dir = folder_.path();
    config.service_executable = name_;
    config.settings_file = folder_.path() / "vuzuzuvevavuziza.ini";
    return config;
  }

  // The stand-in companion, running as the test's own child.
  std::unique_ptr<ChildProcess> start_companion() const {
    return std::make_unique<ChildProcess>(std::vector<std::string>{(folder_.path() / name_).string()});
  }

  // Ends and reaps every stand-in launched by a relaunch (they are the test's adopted orphans).
  void TearDown() override {
    for (pid_t pid : processes_named(name_)) kill_and_reap(pid);
  }

  // Every running process whose executable is named `name`.
  static std::vector<pid_t> processes_named(const std::string& name) {
    std::vector<pid_t> pids;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
      const std::string pid_text = entry.path().filename().string();
      if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
      const pid_t pid = std::stoi(pid_text);
      if (executable_name_matches(proc_link(pid, "exe"), name)) pids.push_back(pid);
    }
    return pids;
  }

  TempDir folder_;
  const std::string name_ = test_support::unique_program_name(kServiceExecutableName);
};

TEST_F(WatchdogTest, Outcomes) {
  struct Case {
    const char* name;
    Response answer;
    WatchOutcome outcome;
  };
  const Case cases[] = {
      {"portal page through the proxy",
       {.body = "<meta http-equiv=\"refresh\" content=\"0\">"},
       WatchOutcome::service_alive},
      {"capital Refresh only",
       {.body = "<meta http-equiv=\"Refresh\" content=\"0\">"},
       WatchOutcome::service_restarted},
      {"error status", {.status = 502, .body = "refresh"}, WatchOutcome::service_restarted},
      {"broken answer", {.body = "....refresh....", .break_after = 2}, WatchOutcome::service_restarted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OriginServer proxy([&](const Request&) { return c.answer; });
    std::unique_ptr<ChildProcess> companion = start_companion();

    EXPECT_EQ(WatchService(config_for(proxy.authority())), c.outcome);

    // The heartbeat was written, and the probe went through the proxy with the client defaults.
    EXPECT_EQ(check_heartbeat(settings::IniFile(config_for("").settings_file), LocalUnixSeconds(local_now()), 5),
              HeartbeatState::fresh);
    ASSERT_EQ(proxy.requests().size(), 1u);
    EXPECT_EQ(proxy.requests()[0].target, kProbeUrl);
    EXPECT_EQ(proxy.requests()[0].header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");

    if (c.outcome == WatchOutcome::service_alive) {
      EXPECT_TRUE(companion->running());
      EXPECT_EQ(processes_named(name_).size(), 1u);
    } else {
      // The running copy was ended and one new copy launched from the service folder.
      EXPECT_EQ(companion->wait_for_exit(std::chrono::seconds(5)), 128 + SIGKILL);
      const std::vector<pid_t> running = processes_named(name_);
      ASSERT_EQ(running.size(), 1u);
      EXPECT_EQ(proc_link(running[0], "cwd"), folder_.path().string());
      kill_and_reap(running[0]);
    }
  }
}

TEST_F(WatchdogTest, RefusedProxyRelaunchesTheService) {
  EXPECT_EQ(WatchService(config_for(test_support::unused_address())), WatchOutcome::service_restarted);
  EXPECT_EQ(processes_named(name_).size(), 1u);
}

TEST_F(WatchdogTest, AProxyThatNeverAnswersIsBoundedAndCountsAsDead) {
  OriginServer proxy([](const Request&) { return Response{.body = "refresh", .silence = std::chrono::seconds(60)}; });
  WatchdogConfig config = config_for(proxy.authority());
  config.probe_total_timeout = std::chrono::milliseconds(300);
  EXPECT_EQ(WatchService(config), WatchOutcome::service_restarted);
}

TEST_F(WatchdogTest, AFailedHeartbeatWriteEndsTheCheckBeforeTheProbe) {
  OriginServer proxy;
  std::unique_ptr<ChildProcess> companion = start_companion();
  folder_.write("plain", "x");
  WatchdogConfig config = config_for(proxy.authority());
  config.settings_file = folder_.path() / "plain" / "vuzuzuvevavuziza.ini";

  EXPECT_EQ(WatchService(config), WatchOutcome::failed);
  EXPECT_TRUE(proxy.requests().empty());
  EXPECT_TRUE(companion->running());
}

TEST_F(WatchdogTest, OneCheckAtATimeAndStopEndsItWithoutARelaunch) {
  OriginServer proxy([](const Request&) { return Response{.body = "refresh", .silence = std::chrono::seconds(60)}; });
  std::unique_ptr<ChildProcess> companion = start_companion();
  Watchdog watchdog(config_for(proxy.authority()));

  EXPECT_TRUE(watchdog.tick());
  ASSERT_TRUE(wait_until([&] { return proxy.requests().size() == 1; }));
  EXPECT_FALSE(watchdog.tick());  // the first check still waits for its answer
  EXPECT_TRUE(watchdog.Busy());

  watchdog.Stop();
  EXPECT_FALSE(watchdog.Busy());
  EXPECT_EQ(proxy.requests().size(), 1u);
  EXPECT_TRUE(companion->running());
}

TEST_F(WatchdogTest, ANewCheckStartsOnceTheLastHasFinished) {
  OriginServer proxy([](const Request&) { return Response{.body = "refresh"}; });
  Watchdog watchdog(config_for(proxy.authority()));
  for (std::size_t tick = 1; tick <= 3; ++tick) {
    ASSERT_TRUE(wait_until([&] { return !watchdog.Busy(); }));
    EXPECT_TRUE(watchdog.tick());
    ASSERT_TRUE(wait_until([&] { return proxy.requests().size() == tick; }));
  }
}

// The companion's file name comes from the environment when it names one, so a run can be
// given a companion of its own name; otherwise it is the program's own.
TEST(WatchdogConfigTest, TheCompanionsNameIsTheProgramsOwnUnlessTheEnvironmentNamesOne) {
  const struct {
    const char* value;
    std::string name;
  } cases[] = {
      {nullptr, kServiceExecutableName},
      {"", kServiceExecutableName},
      {"companion-of-this-run", "companion-of-this-run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "unset");
    const test_support::ScopedEnv name("LANYOU_COMPANION_EXECUTABLE", c.value);
    EXPECT_EQ(WatchdogConfig::from_environment().service_executable, c.name);
  }
}

}  // namespace
}  // namespace lanyou::service
