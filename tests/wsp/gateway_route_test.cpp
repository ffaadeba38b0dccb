// The filtering proxy with the WAP gateway as its upstream, against the real Kannel gateway on
// loopback with an origin server behind it: decks and a POST fetched over WSP in both modes and
// converted as HTTP ones are, the route switched off again, a stopped gateway answered with the
// error page that names it, a silent one waited out while other requests are served, and
// wml2html --proxy --gateway serving curl.
#include "tests/wsp/kannel_gateway.h"

#include "filter/filter_proxy.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"
#include "tests/wml2html/running_proxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace lanyou::wsp::kannel_tests {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;

Response origin(const Request& request) {
  Response response;
  response.headers = {{"Content-Type", "text/vnd.wap.wml"}};
  if (request.target == "/deck.wml") {
    response.body = deck("Hello", "Hello through Kannel");
  } else if (request.target == "/form" && request.method == "POST") {
    response.body = deck("Form", "got " + request.body);
  } else {
    response = Response{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "no such page"};
  }
  return response;
}

// What curl received through a proxy: the status line and headers, then the body.
struct Received {
  int exit_code = -1;
  std::string head;
  std::string body;
};

Received curl_through(const std::string& proxy, const std::string& url, const std::vector<std::string>& extra = {}) {
  std::vector<std::string> args{"-x", "http://" + proxy, "-i"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(url);
  const auto result = test_support::run_curl(args, 40s);
  Received received;
  received.exit_code = result.exit_code;
  const auto end = result.out.find("\r\n\r\n");
  received.head = result.out.substr(0, end);
  if (end != std::string::npos) received.body = result.out.substr(end + 4);
  return received;
}

class GatewayRouteTest : public WithKannelGateway {
 protected:
  // The browser's filtering proxy, with its cache in a folder of its own, through the gateway.
  std::unique_ptr<filter::FilterProxy> start_proxy(bool connectionless,
                                                   std::chrono::milliseconds timeout = filter::WapGateway{}.timeout) {
    filter::FilterProxyOptions options;
    options.exe_path_url = "lanyou-res:///";
    options.cache_folder = cache_.path() / "wml";
    options.own_resources = {{"style/main.css", "text/css", "body {}", ""}};
    options.wap_gateway = filter::WapGateway{"127.0.0.1", 0, connectionless, timeout};
    auto proxy = std::make_unique<filter::FilterProxy>(std::move(options));
    proxy->start();
    return proxy;
  }

  OriginServer origin_{origin};
  test_support::TempDir cache_;
};

const bool kModes[] = {false, true};  // a session on 9201, then connectionless on 9200

TEST_F(GatewayRouteTest, DecksAndPostsThroughTheGatewayArriveConverted) {
  for (const bool connectionless : kModes) {
    SCOPED_TRACE(connectionless ? "connectionless" : "session");
    auto proxy = start_proxy(connectionless);
    const std::string address = "127.0.0.1:" + std::to_string(proxy->port());
    const std::string url = origin_.url("/deck.wml");

    const Received page = curl_through(address, url);
    ASSERT_EQ(page.exit_code, 0);
    EXPECT_TRUE(page.head.starts_with("HTTP/1.1 200")) << page.head;
    EXPECT_NE(page.head.find("Content-Type: text/html"), std::string::npos) << page.head;
    EXPECT_NE(page.body.find("<title>Hello</title>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("Hello through Kannel"), std::string::npos) << page.body;
    // The deck came compiled: the gateway, not the origin (which sends WML text), answered.
    const auto received = proxy->deck_as_received(url);
    ASSERT_TRUE(received);
    EXPECT_TRUE(received->wbxml);
    // Kannel asked the origin with the phone's Accept list, not curl's.
    EXPECT_TRUE(origin_.requests().back().header("Accept").starts_with("application/vnd.wap.wmlc"))
        << origin_.requests().back().header("Accept");

    const Received posted =
        curl_through(address, origin_.url("/form"),
                     {"-H", "Content-Type: application/x-www-form-urlencoded", "--data-binary", "name=lan"});
    EXPECT_NE(posted.body.find("got name=lan"), std::string::npos) << posted.head << posted.body;
    EXPECT_EQ(origin_.requests().back().method, "POST");
    EXPECT_EQ(origin_.requests().back().body, "name=lan");

    // With the route off, the same deck comes over HTTP, as the origin's WML text.
    proxy->set_wap_gateway(std::nullopt);
    const Received direct = curl_through(address, url);
    EXPECT_NE(direct.body.find("Hello through Kannel"), std::string::npos) << direct.body;
    ASSERT_TRUE(proxy->deck_as_received(url));
    EXPECT_FALSE(proxy->deck_as_received(url)->wbxml);
    EXPECT_EQ(origin_.requests().back().header("Accept"), "*/*");
  }
}

TEST_F(GatewayRouteTest, StoppedGatewayGivesThePageThatNamesIt) {
  gateway_->stop();
  struct Case {
    bool connectionless;
    const char* named;
  };
  for (const Case& c : {Case{false, "127.0.0.1:9201"}, Case{true, "127.0.0.1:9200"}}) {
    SCOPED_TRACE(c.named);
    auto proxy = start_proxy(c.connectionless);
    const std::string url = origin_.url("/deck.wml");
    const Received page = curl_through("127.0.0.1:" + std::to_string(proxy->port()), url);
    ASSERT_EQ(page.exit_code, 0);
    EXPECT_TRUE(page.head.starts_with("HTTP/1.1 502")) << page.head;
    EXPECT_NE(page.body.find("<h1>WAP 网关没有响应</h1>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find(std::string("<b>") + c.named + "</b>"), std::string::npos) << page.body;
    EXPECT_NE(page.body.find("href=\"" + url + "\""), std::string::npos) << "the retry link";
  }
  EXPECT_TRUE(origin_.requests().empty()) << "nothing went to the site over HTTP";
}

TEST_F(GatewayRouteTest, AGatewayThatNeverAnswersKeepsNoOtherRequestWaiting) {
  // bearerbox still holds the ports, so datagrams go unanswered instead of bouncing.
  gateway_->stop_wapbox();
  auto proxy = start_proxy(false, 3s);
  const std::string address = "127.0.0.1:" + std::to_string(proxy->port());
  test_support::ChildProcess waiting(
      {"curl", "-sS", "-i", "--max-time", "20", "-x", address, origin_.url("/deck.wml")});
  // While that request waits out its deadline, the proxy answers others at once.
  const Received style = curl_through(address, std::string(filter::kOwnResourceBase) + "style/main.css");
  EXPECT_EQ(style.body, "body {}");
  EXPECT_TRUE(waiting.running()) << "the gateway request is still waiting";
  ASSERT_EQ(waiting.wait_for_exit(15s), 0);
  const std::string page = waiting.stdout_text();
  EXPECT_TRUE(page.starts_with("HTTP/1.1 502")) << page;
  EXPECT_NE(page.find("<h1>WAP 网关没有响应</h1>"), std::string::npos) << page;
  EXPECT_NE(page.find("no answer"), std::string::npos) << "the technical reason";
}

TEST_F(GatewayRouteTest, Wml2htmlProxyServesCurlThroughTheGateway) {
  wml2html::RunningProxy proxy({"--gateway", "127.0.0.1", "--connectionless"});
  const std::string address = proxy.address();
  ASSERT_FALSE(address.empty()) << proxy.process().stderr_text();
  EXPECT_NE(proxy.process().stderr_text().find("WAP gateway 127.0.0.1:9200 (connectionless)"), std::string::npos)
      << proxy.process().stderr_text();

  const Received page = curl_through(address, origin_.url("/deck.wml"));
  EXPECT_TRUE(page.head.starts_with("HTTP/1.1 200")) << page.head;
  EXPECT_NE(page.body.find("<title>Hello</title>"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("Hello through Kannel"), std::string::npos) << page.body;
  ASSERT_FALSE(origin_.requests().empty());
  EXPECT_TRUE(origin_.requests().back().header("Accept").starts_with("application/vnd.wap.wmlc"))
      << "fetched by the gateway for a phone, not by curl";
  EXPECT_EQ(proxy.stop(), 0);
}

}  // namespace
}  // namespace lanyou::wsp::kannel_tests
