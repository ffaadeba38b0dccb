// What the browser keeps across a restart, seen with two real browser processes one after the
// other on one temporary profile: the open tabs reopen, the visits are suggested, and a cookie
// set for a day is sent again.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "profile/places.h"
#include "tests/shell/program_copy.h"
#include "tests/support/bytes.h"
#include "tests/support/origin_server.h"
#include "tests/support/wait_until.h"

namespace lanyou::shell {
namespace {

using namespace std::chrono_literals;

class Profile {
 public:
  // A program folder of its own (its settings file, no companion to launch) and private data,
  // cache and configuration folders: the browser's whole profile.
  std::filesystem::path data_folder() const { return program_.folder() / "data" / "lanyou"; }
  std::filesystem::path web_cache_folder() const { return program_.folder() / "cache" / "lanyou" / "web"; }
  // The places database as the browser left it.
  profile::Places places() const { return profile::Places({(data_folder() / profile::kPlacesFileName).string()}); }

  std::unique_ptr<test_support::ChildProcess> start(const std::string& url) const {
    return program_.start({url}, {{"XDG_DATA_HOME", (program_.folder() / "data").string()},
                                  {"XDG_CACHE_HOME", (program_.folder() / "cache").string()},
                                  {"XDG_CONFIG_HOME", (program_.folder() / "config").string()}});
  }

 private:
  const ProgramCopy program_;
};

// Ends a browser this test started, as a desktop logout does, and waits for it.
void end(test_support::ChildProcess& browser) {
  browser.send_signal(SIGTERM);
  ASSERT_TRUE(browser.wait_for_exit(20s).has_value()) << "the browser did not end";
}

TEST(Profile, TabsVisitsAndCookiesOutliveARestart) {
  test_support::OriginServer origin([](const test_support::Request& request) {
    test_support::Response reply;
    reply.headers = {{"Content-Type", "text/html"}};
    if (request.target == "/set")
      reply.headers.push_back({"Set-Cookie", "kept=across-restarts; Max-Age=86400; Path=/"});
    reply.body = "<title>page " + request.target + "</title>";
    return reply;
  });
  const auto times_requested = [&](const std::string& target) {
    int times = 0;
    for (const auto& request : origin.requests()) times += request.target == target;
    return times;
  };
  Profile profile;
  const auto cookie_file = profile.data_folder() / "cookies.sqlite";
  // What the address box would suggest for the visited pages: each address with its title.
  const auto suggested = [&] {
    std::set<std::string> pages;
    for (const auto& page : profile.places().complete(origin.authority() + "/se")) {
      pages.insert(page.url + " " + page.title);
    }
    return pages;
  };
  const std::set<std::string> both_visited{origin.url("/set") + " page /set", origin.url("/second") + " page /second"};

  // The first run: a tab that sets a cookie, and a second tab that a later start hands over.
  auto first = profile.start(origin.url("/set"));
  ASSERT_TRUE(test_support::wait_until([&] { return times_requested("/set") == 1; }, 30s));
  auto handing_over = profile.start(origin.url("/second"));
  ASSERT_EQ(handing_over->wait_for_exit(20s), 0) << "the later start hands its address over and ends";
  ASSERT_TRUE(test_support::wait_until([&] { return times_requested("/second") == 1; }, 30s));
  // Both are written as they happen; wait until they are in the files.
  const profile::SessionTabs both{{origin.url("/set"), origin.url("/second")}, 1};
  ASSERT_TRUE(test_support::wait_until([&] { return profile.places().load_session() == both; }, 20s));
  ASSERT_TRUE(test_support::wait_until(
      [&] { return test_support::read_file_bytes(cookie_file).find("across-restarts") != std::string::npos; }, 20s))
      << cookie_file;
  // A page is a visit once it has loaded, and its title may come after that; its request and
  // its tab come before either, so the history is waited for too.
  EXPECT_TRUE(test_support::wait_until([&] { return suggested() == both_visited; }, 20s));
  end(*first);
  EXPECT_EQ(std::filesystem::status(profile.data_folder()).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_all);

  // The second run opens its own first tab, then the two of the last run, the second in front.
  auto second = profile.start(origin.url("/check"));
  // The reopened tabs load side by side, so either may ask first.
  ASSERT_TRUE(
      test_support::wait_until([&] { return times_requested("/set") >= 2 && times_requested("/second") >= 2; }, 30s));
  EXPECT_EQ(times_requested("/set"), 2);
  EXPECT_EQ(times_requested("/second"), 2);
  for (const auto& request : origin.requests()) {
    if (request.target == "/check") {
      EXPECT_EQ(request.header("Cookie"), "kept=across-restarts");
    }
  }
  const profile::SessionTabs three{{origin.url("/check"), origin.url("/set"), origin.url("/second")}, 2};
  EXPECT_TRUE(test_support::wait_until([&] { return profile.places().load_session() == three; }, 20s));
  end(*second);
  // The second run keeps them, whether or not its reopened tabs loaded before it ended.
  EXPECT_EQ(suggested(), both_visited);
}

// Pages that the engine kept under an earlier build of the program name that build's runtime
// scripts, which this one no longer serves: the first start of a new build drops them, and
// later starts of the same build keep what it kept.
TEST(Profile, TheEnginesCacheOfAnotherBuildIsDroppedOnce) {
  test_support::OriginServer origin;
  Profile profile;
  std::filesystem::create_directories(profile.web_cache_folder() / "WebKitCache");
  std::ofstream(profile.web_cache_folder() / "generation") << "runtime/wml_runtime.0000.js\n";
  std::ofstream(profile.web_cache_folder() / "WebKitCache" / "stale") << "a page of another build";

  auto browser = profile.start(origin.url("/a"));
  ASSERT_TRUE(test_support::wait_until([&] { return !origin.requests().empty(); }, 30s));
  end(*browser);
  EXPECT_FALSE(std::filesystem::exists(profile.web_cache_folder() / "WebKitCache" / "stale"));
  const std::string generation = test_support::read_file_bytes(profile.web_cache_folder() / "generation");
  EXPECT_NE(generation.find("runtime/wml_runtime."), std::string::npos) << generation;
  EXPECT_EQ(generation.find("0000"), std::string::npos) << generation;

  std::ofstream(profile.web_cache_folder() / "WebKitCache" / "kept") << "a page of this build";
  browser = profile.start(origin.url("/b"));
  ASSERT_TRUE(test_support::wait_until([&] { return origin.requests().size() >= 2; }, 30s));
  end(*browser);
  EXPECT_TRUE(std::filesystem::exists(profile.web_cache_folder() / "WebKitCache" / "kept"));
}

}  // namespace
}  // namespace lanyou::shell
