// Tests the real program with something other than a file where its settings file belongs: it
// starts as usual, on its defaults, opens its home page and says once why it saves nothing.
#include "settings/app_paths.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/unique_name.h"

#include <signal.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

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
    test_support::TempDir program_folder;
    const auto program = program_folder.path() / test_support::unique_program_name("lanyou");
    std::filesystem::copy_file(LANYOU_PROGRAM, program);
    make(program_folder.path() / settings::kSettingsFileName);
    test_support::ChildProcess browser({program.string()}, {{"LANYOU_VERSION_URL", "http://127.0.0.1:9/version.php"},
                                                            {"LANYOU_HOME_URL", origin.url("/home")},
                                                            {"LANYOU_COMPANION", "127.0.0.1:9"}});
    const auto deadline = std::chrono::steady_clock::now() + 30s;
    while (std::chrono::steady_clock::now() < deadline && browser.running() &&
           !home_page_requested(origin)) {
      std::this_thread::sleep_for(20ms);
    }
    ASSERT_TRUE(browser.running()) << browser.stderr_text();
    EXPECT_TRUE(home_page_requested(origin)) << "the first tab never asked for the home page";
    browser.send_signal(SIGTERM);
    ASSERT_TRUE(browser.wait_for_exit(20s).has_value());
    const std::string err = browser.stderr_text();
    const std::string message = "cannot be used";
    EXPECT_NE(err.find(message), std::string::npos) << err;
    EXPECT_EQ(err.find(message), err.rfind(message)) << "said more than once: " << err;
    EXPECT_EQ(std::filesystem::symlink_status(program_folder.path() / settings::kSettingsFileName).type(),
              name == std::string("folder") ? std::filesystem::file_type::directory : std::filesystem::file_type::fifo);
  }
}

}  // namespace
}  // namespace lanyou::shell::window_tests
