// Tests of StartService with a stand-in companion service: the running copy ends, a new detached
// copy starts in the right folder. Each test names its stand-in uniquely, so the processes that
// StartService ends by that name are the test's own. Start at StartServiceReplacesTheRunningCopy.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/process.h"
#include "process_test_helpers.h"
#include "service/process_control.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

namespace lanyou::service {
namespace {

using test_support::ChildProcess;
using test_support::TempDir;

// "<number> <target>" for each open descriptor of the process, sorted.
std::vector<std::string> open_descriptors(pid_t pid) {
  std::vector<std::string> descriptors;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string number = entry.path().filename().string();
    descriptors.push_back(number + " " + proc_link(pid, ("fd/" + number).c_str()));
  }
  std::sort(descriptors.begin(), descriptors.end());
  return descriptors;
}

TEST(ServiceLaunchTest, StartServiceReplacesTheRunningCopy) {
  adopt_orphans();
  TempDir folder;
  const std::string name = test_support::unique_program_name(kServiceExecutableName);
  const auto service = install_stand_in(folder.path(), name);
  ChildProcess old_copy({service.string()});

  std::optional<pid_t> launched = StartService(folder.path(), name);
  ASSERT_TRUE(launched.has_value());
  EXPECT_EQ(old_copy.wait_for_exit(std::chrono::seconds(5)), 128 + SIGKILL);

  const pid_t pid = *launched;
  EXPECT_TRUE(is_running(pid));
  EXPECT_EQ(proc_link(pid, "exe"), service.string());
  EXPECT_EQ(proc_link(pid, "cwd"), folder.path().string());
  EXPECT_EQ(::getsid(pid), pid);  // a session of its own, apart from the browser's terminal
  // Nothing of the launcher's leaks into it: only the three standard descriptors stay open (the
  // program's loader briefly opens its libraries, hence the wait).
  const std::vector<std::string> standard_only{"0 /dev/null", "1 /dev/null", "2 /dev/null"};
  EXPECT_TRUE(wait_until([&] { return open_descriptors(pid) == standard_only; }));

  // A second start replaces the detached copy in turn.
  std::optional<pid_t> again = StartService(folder.path(), name);
  ASSERT_TRUE(again.has_value());
  EXPECT_NE(*again, pid);
  EXPECT_TRUE(wait_until([&] { return !is_running(pid); }));
  EXPECT_TRUE(is_running(*again));
  kill_and_reap(pid);
  kill_and_reap(*again);
}

TEST(ServiceLaunchTest, AMissingServiceIsReportedAndRunningCopiesStillEnd) {
  adopt_orphans();
  TempDir running_folder;
  TempDir empty_folder;
  const std::string name = test_support::unique_program_name(kServiceExecutableName);
  ChildProcess old_copy({install_stand_in(running_folder.path(), name).string()});

  EXPECT_FALSE(StartService(empty_folder.path(), name).has_value());
  EXPECT_EQ(old_copy.wait_for_exit(std::chrono::seconds(5)), 128 + SIGKILL);
  EXPECT_FALSE(StartService(empty_folder.path() / "no-such-folder", name).has_value());
}

// A launch with arguments, as the browser hands an address to the desktop's opener: a bare name
// is found in PATH, the arguments arrive as given, the working folder is the one asked for; a
// name found nowhere is refused before anything starts.
TEST(ServiceLaunchTest, ALaunchFindsABareNameInPathAndPassesItsArguments) {
  TempDir folder;
  platform::launch_detached({"sh", "-c", "pwd > said.tmp && printf '%s\\n' \"$0\" >> said.tmp && mv said.tmp said",
                             "an argument with spaces"},
                            folder.path());
  ASSERT_TRUE(wait_until([&] { return std::filesystem::exists(folder.path() / "said"); }));
  EXPECT_EQ(folder.read("said"), std::filesystem::canonical(folder.path()).string() + "\nan argument with spaces\n");
  EXPECT_THROW(platform::launch_detached({test_support::unique_program_name("no-such-program")}, folder.path()),
               std::system_error);
}

}  // namespace
}  // namespace lanyou::service
