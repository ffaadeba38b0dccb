// The shutdown sequence ends every running copy of the program, this one included. The test runs
// copies of this test program under a name of their own, so only those copies can be ended.
#include "tests/shell/shell_fixture.h"

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace lanyou::shell::window_tests {
namespace {

// The part a copy plays, given in the environment: "waiter" keeps its window open, "menu" chooses
// the exit item, "close-box" asks the window to close as its close box does.
const char* role() { return std::getenv("LANYOU_SHUTDOWN_ROLE"); }

using ShutdownCopy = ShellTest;

TEST_F(ShutdownCopy, PlaysItsPart) {
  if (!role()) GTEST_SKIP() << "runs only as a copy started by ShutdownTest";
  open_window(server_.url("/page"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/page")));
  const std::string part = role();
  if (part == "menu") ui().N5().activate();
  if (part == "close-box") form_->close();
  wait_for([] { return false; }, 20s);
  ADD_FAILURE() << part << " outlived the shutdown";
}

TEST(ShutdownTest, EndsEveryCopyOfTheProgram) {
  if (role()) GTEST_SKIP();
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
  for (const char* closer : {"menu", "close-box"}) {
    test_support::TempDir folder;
    const std::filesystem::path copy = folder.path() / test_support::unique_program_name("lanyou-shutdown-copy");
    std::filesystem::copy_file(self, copy);
    const auto start = [&](const char* part) {
      return std::make_unique<test_support::ChildProcess>(
          std::vector<std::string>{copy.string(), "--gtest_filter=ShutdownCopy.PlaysItsPart"},
          test_support::EnvList{{"LANYOU_SHUTDOWN_ROLE", part}});
    };
    auto waiter = start("waiter");
    auto closing = start(closer);
    const auto closing_status = closing->wait_for_exit(30s);
    const auto waiter_status = waiter->wait_for_exit(10s);
    ASSERT_TRUE(closing_status.has_value()) << closer << closing->stdout_text();
    ASSERT_TRUE(waiter_status.has_value()) << closer << waiter->stdout_text();
    // The copy that shuts down ends itself with exit status 0; the others are killed.
    EXPECT_EQ(*closing_status, 0) << closer << closing->stdout_text();
    EXPECT_EQ(*waiter_status, 128 + SIGKILL) << closer << waiter->stdout_text();
  }
}

}  // namespace
}  // namespace lanyou::shell::window_tests
