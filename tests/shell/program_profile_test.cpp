// What the browser keeps across a restart, seen with two real browser processes one after the
// other on one temporary profile: a cookie set for a day is sent again after the restart.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/support/bytes.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/wait_until.h"

namespace lanyou::shell {
namespace {

using namespace std::chrono_literals;

class Profile {
 public:
  // A program folder of its own (its settings file, no companion to launch) and private data,
  // cache and configuration folders: the browser's whole profile.
  Profile() {
    std::filesystem::copy_file(LANYOU_PROGRAM, program());
  }
  std::filesystem::path program() const { return folder_.path() / "lanyou-profile-copy"; }
  std::filesystem::path data_folder() const { return folder_.path() / "data" / "lanyou"; }

  std::unique_ptr<test_support::ChildProcess> start(const std::string& url) const {
    return std::make_unique<test_support::ChildProcess>(
        std::vector<std::string>{program().string(), url},
        test_support::EnvList{{"XDG_DATA_HOME", (folder_.path() / "data").string()},
                              {"XDG_CACHE_HOME", (folder_.path() / "cache").string()},
                              {"XDG_CONFIG_HOME", (folder_.path() / "config").string()},
                              {"LANYOU_VERSION_URL", "http://127.0.0.1:9/version.php"},
                              {"LANYOU_COMPANION", "127.0.0.1:9"}});
  }

 private:
  test_support::TempDir folder_;
};

// Ends a browser this test started, as a desktop logout does, and waits for it.
void end(test_support::ChildProcess& browser) {
  browser.send_signal(SIGTERM);
  ASSERT_TRUE(browser.wait_for_exit(20s).has_value()) << "the browser did not end";
}

TEST(Profile, ACookieSetForADayIsSentAfterARestart) {
  test_support::OriginServer origin([](const test_support::Request& request) {
    test_support::Response reply;
    reply.headers = {{"Content-Type", "text/html"}};
    if (request.target == "/set") reply.headers.push_back({"Set-Cookie", "kept=across-restarts; Max-Age=86400; Path=/"});
    reply.body = "<title>page</title>";
    return reply;
  });
  const auto requested = [&](const std::string& target) {
    for (const auto& request : origin.requests()) {
      if (request.target == target) return true;
    }
    return false;
  };
  Profile profile;
  const auto cookie_file = profile.data_folder() / "cookies.sqlite";

  auto first = profile.start(origin.url("/set"));
  ASSERT_TRUE(test_support::wait_until([&] { return requested("/set"); }, 30s));
  // The store writes each cookie as it arrives; wait until the value is in the file.
  ASSERT_TRUE(test_support::wait_until(
      [&] { return test_support::read_file_bytes(cookie_file).find("across-restarts") != std::string::npos; }, 20s))
      << cookie_file;
  end(*first);
  EXPECT_EQ(std::filesystem::status(profile.data_folder()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  auto second = profile.start(origin.url("/check"));
  ASSERT_TRUE(test_support::wait_until([&] { return requested("/check"); }, 30s));
  for (const auto& request : origin.requests()) {
    if (request.target == "/check") {
      EXPECT_EQ(request.header("Cookie"), "kept=across-restarts");
    }
  }
  end(*second);
}

}  // namespace
}  // namespace lanyou::shell
