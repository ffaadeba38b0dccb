// The proxy answering plain requests by blocking work of its own (as the filtering proxy does
// through a WAP gateway): the answer gets the request's whole body, chunked or not, runs off the
// io thread so another client is served meanwhile, and a body past the cap is refused.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "proxy/proxy_server.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/wait_until.h"

namespace lanyou::proxy {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::Response;

TEST(ProxyAnswer, ABlockingAnswerGetsTheWholeBodyAndKeepsNoOtherClientWaiting) {
  OriginServer origin([](const test_support::Request&) { return Response{.body = "from the origin"}; });
  std::atomic<bool> answering = false;
  std::atomic<bool> hold = true;  // the answer waits while this holds, ten seconds at most
  ProxyOptions options;
  options.threads = 1;
  options.answered_body_cap = 16;
  options.answer_request = [&](const RequestInfo& info, const boost::beast::http::request_header<>&) -> BlockingAnswer {
    if (!info.url.ends_with("/answered")) return {};
    return [&, method = info.method](const boost::beast::http::request_header<>& header, std::string body) {
      answering = true;
      test_support::wait_until([&] { return !hold; }, 10s, 5ms);
      ReplacedResponse answer;
      answer.header.result(boost::beast::http::status::ok);
      answer.body = method + " " + std::string(header[boost::beast::http::field::content_type]) + " " + body;
      return answer;
    };
  };
  ProxyServer server(options);
  server.start();
  const std::string proxy = "127.0.0.1:" + std::to_string(server.port());

  struct Case {
    const char* name;
    std::vector<std::string> extra;
  };
  for (const Case& c : {Case{"with a length", {}}, Case{"chunked", {"-H", "Transfer-Encoding: chunked"}}}) {
    SCOPED_TRACE(c.name);
    answering = false;
    hold = true;
    std::vector<std::string> argv{
        "curl", "-sS", "--max-time", "20", "-x", proxy, "-H", "Content-Type: text/plain", "--data-binary", "name=lan"};
    argv.insert(argv.end(), c.extra.begin(), c.extra.end());
    argv.push_back(origin.url("/answered"));
    test_support::ChildProcess slow(argv);
    ASSERT_TRUE(test_support::wait_until([&] { return answering.load(); }, 10s, 5ms)) << "the answer never started";
    // The one io thread still serves: a forwarded request goes through while the answer waits.
    EXPECT_EQ(test_support::run_curl({"-x", proxy, origin.url("/other")}).out, "from the origin");
    EXPECT_TRUE(slow.running()) << "the first client is still waiting for its answer";
    hold = false;
    EXPECT_EQ(slow.wait_for_exit(15s), 0);
    EXPECT_EQ(slow.stdout_text(), "POST text/plain name=lan");
  }

  const auto too_big = test_support::run_curl({"-x", proxy, "-o", "/dev/null", "-w", "%{http_code}", "--data-binary",
                                               std::string(17, 'x'), origin.url("/answered")});
  EXPECT_EQ(too_big.out, "413");
  server.stop();
}

}  // namespace
}  // namespace lanyou::proxy
