// Checks the shared origin server through a real curl, since every folder's tests lean on it.
// Start reading at the ReplyModes table.
#include <gtest/gtest.h>

#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/wait_until.h"

namespace lanyou::test_support {
namespace {

using namespace std::chrono_literals;

// Drives OriginServer with a real curl process and compares what curl reports with what the
// handler asked for. The table test starts a new server for each row, while the other two tests
// check the server's record of requests and its shutdown. No server is shared, so a test sees only
// its own requests and connections.
struct ReplyCase {
  const char* name;
  Response response;
  int curl_exit;        // 18: partial transfer, 28: time-out
  std::string body;     // expected body when curl succeeds
  const char* in_head;  // expected in the raw reply header
};

TEST(OriginServer, ReplyModes) {
  const std::vector<ReplyCase> cases = {
      {"plain", Response{.headers = {{"Content-Type", "text/plain"}}, .body = "hello"}, 0, "hello",
       "Content-Length: 5"},
      {"chunked", Response{.body = std::string(10000, 'x'), .chunked = true, .chunk_size = 3000}, 0,
       std::string(10000, 'x'), "Transfer-Encoding: chunked"},
      {"streamed", Response{.streamed_size = 3'000'000}, 0, pattern_bytes(0, 3'000'000), "Content-Length: 3000000"},
      {"broken", Response{.streamed_size = 100'000, .break_after = 1000}, 18, "", "Content-Length: 100000"},
      {"paced", Response{.streamed_size = 300'000, .pace = 1ms}, 0, pattern_bytes(0, 300'000),
       "Content-Length: 300000"},
      {"silent", Response{.silence = 5s}, 28, "", ""},
      {"raw", Response{.raw = std::string("HTTP/1.1 203 Odd\r\nContent-Length: 2\r\n\r\nhi")}, 0, "hi", "203 Odd"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OriginServer server([&](const Request&) { return c.response; });
    auto result = run_curl({"-D", "-", "--max-time", "1", server.url("/x")});
    EXPECT_EQ(result.exit_code, c.curl_exit) << result.err;
    EXPECT_NE(result.out.find(c.in_head), std::string::npos) << result.out.substr(0, 300);
    if (c.curl_exit == 0) {
      auto body = result.out.substr(result.out.find("\r\n\r\n") + 4);
      EXPECT_EQ(body.size(), c.body.size());
      EXPECT_TRUE(body == c.body);
    }
  }
}

TEST(OriginServer, RecordsRequestsAndKeepsConnectionsAlive) {
  OriginServer server;
  auto result = run_curl({"-o", "/dev/null", "-o", "/dev/null", "-H", "X-Test: 1", "--data-binary", "payload",
                          server.url("/a"), server.url("/b?q=1")});
  ASSERT_EQ(result.exit_code, 0) << result.err;
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].target, "/a");
  EXPECT_EQ(requests[0].body, "payload");
  EXPECT_EQ(requests[0].header("x-test"), "1");
  EXPECT_EQ(requests[1].target, "/b?q=1");
  EXPECT_EQ(requests[1].connection, requests[0].connection);
  EXPECT_EQ(server.connections(), 1u);
}

// How much of each reply went out: all of a whole one, what a broken one sends before it breaks
// off, and a small part of a long stream whose client gives up.
TEST(OriginServer, RecordsHowMuchOfEachReplyWentOut) {
  OriginServer server([](const Request& request) {
    if (request.target == "/whole") return Response{.body = "hello"};
    if (request.target == "/broken") return Response{.streamed_size = 100'000, .break_after = 1000};
    return Response{.streamed_size = 1'000'000'000};
  });
  run_curl({"-o", "/dev/null", server.url("/whole")});
  run_curl({"-o", "/dev/null", server.url("/broken")});
  run_curl({"-o", "/dev/null", "--limit-rate", "1M", "--max-time", "1", server.url("/endless")});
  wait_until([&] { return server.replies().size() >= 3; }, 10s);
  const auto replies = server.replies();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0].target, "/whole");
  EXPECT_TRUE(replies[0].whole);
  EXPECT_EQ(replies[0].body_bytes, 5u);
  EXPECT_EQ(replies[1].target, "/broken");
  EXPECT_FALSE(replies[1].whole);
  EXPECT_EQ(replies[1].body_bytes, 1000u);
  EXPECT_EQ(replies[2].target, "/endless");
  EXPECT_FALSE(replies[2].whole);
  EXPECT_LT(replies[2].body_bytes, 100'000'000u);
}

TEST(OriginServer, StopsWhileAConnectionIsHeldSilent) {
  auto server = std::make_unique<OriginServer>([](const Request&) { return Response{.silence = 1h}; });
  ChildProcess client({"curl", "-sS", "--max-time", "30", server->url()});
  ASSERT_TRUE(wait_until([&] { return !server->requests().empty(); }, 10s)) << "curl never asked";
  server.reset();  // must return promptly although a reply is pending
  EXPECT_TRUE(client.wait_for_exit(10s).has_value());
}

}  // namespace
}  // namespace lanyou::test_support
