// Tests the real program with something other than a file where its settings file belongs: it
// starts as usual, on its defaults, opens its home page and says once why it saves nothing.
#include "settings/app_paths.h"
#include "tests/shell/program_copy.h"
#include "tests/support/origin_server.h"
#include "tests/support/wait_until.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace lanyou::shell::window_tests {
namespace {

using namespace std::chrono_literals;

bool home_page_requested(const test_support::OriginServer& origin) {
  const auto requests = origin.requests();
  return std::any_of(requests.begin(), requests.end(),
                     [](const test_support::Request& request) { return request.target == "/home"; });
}

TEST(Program, StartsOnItsDefaultsWithAFolderOrAPipeAtTheSettingsPath) {
  const std::pair<const char*, void (*)(const std::filesystem::path&)> cases[] = {
      {"folder", [](const std::filesystem::path& p) { std::filesystem::create_directory(p); }},
      {"named pipe", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
  };
  for (const auto& [name, make] : cases) {
    SCOPED_TRACE(name);
    test_support::OriginServer origin;
    // A program folder of its own: the settings path is in it, and no companion to launch.
    const ProgramCopy program;
    make(program.folder() / settings::kSettingsFileName);
    const auto started = program.start({}, {{"LANYOU_HOME_URL", origin.url("/home")}});
    test_support::ChildProcess& browser = *started;
    test_support::wait_until([&] { return !browser.running() || home_page_requested(origin); }, 30s);
    ASSERT_TRUE(browser.running()) << browser.stderr_text();
    EXPECT_TRUE(home_page_requested(origin)) << "the first tab never asked for the home page";
    browser.send_signal(SIGTERM);
    ASSERT_TRUE(browser.wait_for_exit(20s).has_value());
    const std::string err = browser.stderr_text();
    const std::string message = "cannot be used";
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(err.find(message), err.rfind(message)) << "said more than once: " << err;
    EXPECT_EQ(std::filesystem::symlink_status(program.folder() / settings::kSettingsFileName).type(),
              name == std::string("folder") ? std::filesystem::file_type::directory : std::filesystem::file_type::fifo);
  }
}

}  // namespace
}  // namespace lanyou::shell::window_tests
