// Tests of the update check: the reply rules as a table, and the fetch of the version page from a
// real loopback server. Start at ReplyRules.
#include "service/update_check.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <thread>

#include "tests/support/origin_server.h"
#include "tests/support/scoped_env.h"
#include "tests/support/raw_client.h"

namespace lanyou::service {
namespace {

using test_support::OriginServer;
using test_support::Request;
using test_support::Response;

TEST(UpdateCheckTest, ReplyRules) {
  const std::pair<const char*, bool> cases[] = {
      {"Ver:Beta 1.0.0", false},
      {"Ver:Beta 1.0.1", true},
      {"Ver:Beta 0.9.0", true},    // older counts as different
      {"Ver:Beta 1.0.0\n", true},  // the remainder is not trimmed
      {"Ver:Beta 1.0.0\r\n", true},
      {" Ver:Beta 1.0.0", true},
      {"Ver:Ver:Beta 1.0.0", false},      // every marker goes
      {"VER:Ver:Beta 1.0.0ver:", false},  // removal ignores case
      {"Beta Ver:1.0.0", false},          // the marker may stand anywhere
      {"ver:Beta 1.0.1", false},          // without the exact marker nothing counts
      {"VER:Beta 1.0.1", false},
      {"", false},
      {"Ver:", true},
      {"Ver:beta 1.0.0", true},      // the comparison is case-sensitive
      {"VVer:er:Beta 1.0.0", true},  // one pass: the joined "Ver:" stays
      {"Ver:Beta\xA0"
       "1.0.0",
       true},
  };
  for (const auto& [reply, prompts] : cases) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(reply_announces_update(reply), prompts);
  }
}

using test_support::ScopedEnv;

TEST(UpdateCheckTest, CheckFetchesTheVersionPageWithTheClientDefaults) {
  struct Case {
    const char* name;
    Response response;
    bool prompts;
  };
  // The failing replies carry text that would prompt if it were judged, so their false comes from
  // the failure itself. Even the first eight characters of the broken reply, "Ver:Beta", would
  // prompt. Chunks of 3 cut through the marker, so the reply has to be joined before it is
  // searched.
  const Case cases[] = {
      {"same version", {.body = "Ver:Beta 1.0.0"}, false},
      {"newer version", {.body = "Ver:Beta 1.0.1"}, true},
      {"chunked reply", {.body = "Ver:Beta 2.0.0", .chunked = true, .chunk_size = 3}, true},
      {"error status", {.status = 500, .body = "Ver:Beta 1.0.1"}, false},
      {"not found", {.status = 404, .body = "Ver:Beta 1.0.1"}, false},
      {"redirect not followed",
       {.status = 302, .headers = {{"Location", "/elsewhere"}}, .body = "Ver:Beta 1.0.1"},
       false},
      {"broken reply", {.body = "Ver:Beta 1.0.1 and more", .break_after = 8}, false},
      {"empty reply", {.body = ""}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OriginServer server([&](const Request&) { return c.response; });
    ScopedEnv url("LANYOU_VERSION_URL", server.url("/vororovuzozud/version.php"));
    EXPECT_EQ(CheckForUpdate(), c.prompts);

    const std::vector<Request> requests = server.requests();
    // Exactly one request rules out a retry, and a followed redirect would show up as a second
    // one. The assertion stops the test here because the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/vororovuzozud/version.php");
    EXPECT_EQ(requests[0].header("Accept"), "text/html, */*");
    EXPECT_EQ(requests[0].header("User-Agent"), "Mozilla/3.0 (compatible; Indy Library)");
  }
}

TEST(UpdateCheckTest, UnreachableHostGivesNoPrompt) {
  ScopedEnv url("LANYOU_VERSION_URL", "http://" + test_support::unused_address() + "/vororovuzozud/version.php");
  EXPECT_FALSE(CheckForUpdate());
}

TEST(UpdateCheckTest, ProxiesNamedByTheEnvironmentAreNotUsed) {
  OriginServer server([](const Request&) { return Response{.body = "Ver:Beta 9"}; });
  const std::string dead_proxy = "http://" + test_support::unused_address();
  ScopedEnv http_proxy("http_proxy", dead_proxy);
  ScopedEnv all_proxy("ALL_PROXY", dead_proxy);
  ScopedEnv url("LANYOU_VERSION_URL", server.url("/vororovuzozud/version.php"));
  // A fetch through the dead proxy would fail and give false, so true means that the server was
  // reached directly.
  EXPECT_TRUE(CheckForUpdate());
  EXPECT_EQ(server.requests().at(0).target, "/vororovuzozud/version.php");
}

TEST(UpdateCheckTest, AStopRequestEndsAReplyThatNeverComes) {
  OriginServer server(
      [](const Request&) { return Response{.body = "Ver:Beta 9", .silence = std::chrono::seconds(60)}; });
  std::stop_source stop;
  std::string reply = "<not finished>";
  std::thread check([&] { reply = fetch_version_reply(server.url("/vororovuzozud/version.php"), stop.get_token()); });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (server.requests().empty() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(server.requests().size(), 1u);
  stop.request_stop();
  check.join();
  EXPECT_EQ(reply, "");
}

}  // namespace
}  // namespace lanyou::service
