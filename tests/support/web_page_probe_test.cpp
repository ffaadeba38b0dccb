// The web page probe against a loopback origin: a load waits for the document it asked for.
// Start with LoadWaitsForTheNewDocumentWhileAFormIsStillGoing.
#include "tests/support/origin_server.h"
#include "tests/support/web_page_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace lanyou::test_support {
namespace {

using namespace std::chrono_literals;

// The page sends a form whose answer is slow to come, and the test loads the page again at
// once: the engine may report the end of the form's cancelled load after the new load was asked
// for and before it has begun, while the old page still shows. The load must not end there.
TEST(WebPageProbeTest, LoadWaitsForTheNewDocumentWhileAFormIsStillGoing) {
  OriginServer server([](const Request& request) {
    if (request.target == "/slow")
      return Response{.headers = {{"Content-Type", "text/plain"}}, .body = "late", .silence = 400ms};
    return Response{.headers = {{"Content-Type", "text/html"}},
                    .body = "<form method=post action=/slow><input name=a value=1></form>"};
  });
  WebPageProbe probe;
  for (int round = 0; round < 8; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(probe.load(server.url("/page")));
    EXPECT_EQ(probe.evaluate("typeof window.__left"), "undefined") << "the load ended on the page it left";
    probe.evaluate("window.__left = true; document.forms[0].submit(); 'sent'");
    const auto posts = [&] {
      int count = 0;
      for (const Request& request : server.requests()) count += request.target == "/slow";
      return count;
    };
    // Looking at the origin between any two events of the main loop catches the form's request
    // before the engine's news that its load began has been read, as on a busy machine.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (posts() < round + 1 && std::chrono::steady_clock::now() < deadline) g_main_context_iteration(nullptr, FALSE);
    ASSERT_EQ(posts(), round + 1);
  }
}

}  // namespace
}  // namespace lanyou::test_support
