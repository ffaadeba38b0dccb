// Tests of terminating processes by name against real processes started under chosen file names,
// and of the name and path rules. Start at KillTaskMatchesNamesAsTheRulesSay.
#include "service/process_control.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "process_test_helpers.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lanyou::service {
namespace {

using test_support::ChildProcess;
using test_support::TempDir;

constexpr int kKilledStatus = 128 + SIGKILL;

// A name no other test process carries, so parallel test runs never meet.
std::string unique(const std::string& name) { return name + "-" + std::to_string(::getpid()); }

TEST(ProcessControlTest, ExecutableNameMatchesFileNamePartOrWholeText) {
  struct Case {
    const char* executable;
    const char* name;
    bool matches;
  };
  const Case cases[] = {
      {"/opt/lanyou/redurereriraduduzavo", "redurereriraduduzavo", true},
      {"/opt/lanyou/redurereriraduduzavo", "REDURERERIRADUDUZAVO", true},
      {"/opt/lanyou/redurereriraduduzavo", "/opt/lanyou/redurereriraduduzavo", true},
      {"/opt/lanyou/redurereriraduduzavo", "/OPT/LANYOU/REDURERERIRADUDUZAVO", true},
      {"/opt/lanyou/redurereriraduduzavo", "lanyou/redurereriraduduzavo", false},
      {"/opt/lanyou/redurereriraduduzavo", "redurereriraduduzav", false},
      {"/opt/lanyou/redurereriraduduzavo", "", false},
      {"C:\\Lanyou\\prog.exe", "PROG.EXE", true},
      {"C:prog.exe", "prog.exe", true},
      {"/opt/x/prog\xC3\xA9", "PROG\xC3\xA9", true},   // é: only the ASCII letters fold
      {"/opt/x/prog\xC3\xA9", "PROG\xC3\x89", false},  // É differs from é in a non-ASCII byte
      {"/opt/x/", "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.executable) + " vs " + c.name);
    EXPECT_EQ(executable_name_matches(c.executable, c.name), c.matches);
  }
}

TEST(ProcessControlTest, LastPathSegmentCutsAtEachBackslash) {
  const std::string long_tail(1500, 'x');
  const std::string near_limit(998, 'a');
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\a\\b\\prog.exe", "prog.exe"},
      {"prog.exe", "prog.exe"},
      {"C:\\a\\", ""},
      {"/usr/lib/lanyou/lanyou", "/usr/lib/lanyou/lanyou"},
      {"\\" + long_tail, std::string(999, 'x')},
      // Each step keeps 999 characters, so a long name between backslashes cuts the tail short.
      {"\\" + near_limit + "\\bc", ""},
      {"\\" + near_limit.substr(1) + "\\bc", "b"},
      {"\\" + near_limit.substr(2) + "\\bc", "bc"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text.substr(0, 40));
    EXPECT_EQ(LastPathSegment(text), expected);
  }
}

class KillTaskTest : public ::testing::Test {
 protected:
  // Starts the stand-in program under `name` in the test's folder.
  ChildProcess& start(const std::string& name) {
    const auto path = folder_.path() / name;
    // A program file cannot be replaced while it runs, so each name is installed once.
    if (!std::filesystem::exists(path)) install_stand_in(folder_.path(), name);
    children_.push_back(std::make_unique<ChildProcess>(std::vector<std::string>{path.string()}));
    return *children_.back();
  }

  TempDir folder_;
  std::vector<std::unique_ptr<ChildProcess>> children_;
};

TEST_F(KillTaskTest, KillTaskMatchesNamesAsTheRulesSay) {
  struct Case {
    const char* name;      // the running program's file name (made unique)
    std::string argument;  // given to KillTask, "{dir}/" standing for the program's folder
    int result;
  };
  const Case cases[] = {
      {"sleeper", "SLEEPER", 1},
      {"sleeper", "sleeper", 1},
      {"sleeper\xC3\xA9", "SLEEPER\xC3\xA9", 1},
      {"sleeper\xC3\xA9", "SLEEPER\xC3\x89", 0},
      {"sleeper", "{dir}/sleeper", 1},
      {"sleeper", "lanyou/sleeper", 0},
      {"sleeper", "sleepe", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " killed by " + c.argument);
    // The unique suffix goes on both sides; non-ASCII bytes stay where the case puts them.
    ChildProcess& child = start(unique(c.name));
    std::string argument = c.argument;
    if (argument.starts_with("{dir}/")) argument = (folder_.path() / argument.substr(6)).string();
    EXPECT_EQ(KillTask(unique(argument)), c.result);
    if (c.result != 0) {
      EXPECT_EQ(child.wait_for_exit(std::chrono::seconds(5)), kKilledStatus);
    } else {
      EXPECT_TRUE(child.running());
      child.send_signal(SIGKILL);
      child.wait_for_exit(std::chrono::seconds(5));
    }
  }
}

TEST_F(KillTaskTest, EveryMatchingProcessEnds) {
  ChildProcess& first = start(unique("twin"));
  ChildProcess& second = start(unique("twin"));
  ChildProcess& other = start(unique("bystander"));
  EXPECT_NE(KillTask(unique("TWIN")), 0);
  EXPECT_EQ(first.wait_for_exit(std::chrono::seconds(5)), kKilledStatus);
  EXPECT_EQ(second.wait_for_exit(std::chrono::seconds(5)), kKilledStatus);
  EXPECT_TRUE(other.running());
}

TEST_F(KillTaskTest, ProcessesOfOtherUsersAreLeftAlone) {
  if (::getuid() != 0) GTEST_SKIP() << "starting a process as another user needs root";
  ASSERT_EQ(::chmod(folder_.path().c_str(), 0755), 0);
  const std::string name = unique("shared-name");
  ChildProcess& mine = start(name);
  const auto path = folder_.path() / name;
  ChildProcess others({"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", path.string()});
  ASSERT_TRUE(wait_until([&] { return proc_link(others.pid(), "exe") == path.string(); }));

  EXPECT_EQ(KillTask(name), 1);
  EXPECT_EQ(mine.wait_for_exit(std::chrono::seconds(5)), kKilledStatus);
  EXPECT_TRUE(others.running());
}

}  // namespace
}  // namespace lanyou::service
