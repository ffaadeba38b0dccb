// Tests of site routing through the filtering proxy: a second proxy in the test stands in for
// the companion service and marks what it relays. Start with RoutesEachLaterRequestByTheLastDecision.
#include "filter/filter_proxy.h"

#include "conversion/wml_converter.h"
#include "proxy/proxy_server.h"
#include "service/routing.h"
#include "tests/filter/curl_client.h"
#include "tests/filter/served_page.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>

namespace lanyou::filter {
namespace {

namespace http = boost::beast::http;
using http_tests::CurlClient;
using http_tests::Reply;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;

// The stand-in companion: a proxy of the shared engine that records every request and tunnel it
// forwards and marks every response it relays with X-Relayed-By.
class MarkingProxy {
 public:
  // The server starts in the constructor body, after the members its callbacks use exist, so
  // address() can give the listening port as soon as the object is built. The callbacks hold this,
  // so the object has to stay where it was built.
  MarkingProxy()
      : server_(proxy::ProxyOptions{
            .choose_upstream =
                [this](const proxy::RequestInfo& request) {
                  // Requests are recorded while the server handles them and the test's own thread
                  // reads the list through seen(), so both sides take the lock.
                  std::lock_guard lock(mutex_);
                  seen_.push_back(request.method + " " + request.url);
                  return proxy::UpstreamChoice{};
                },
            .on_response =
                [](const proxy::RequestInfo&, proxy::ResponseHeader& header) {
                  header.set("X-Relayed-By", "companion");
                  return proxy::ResponseDecision{};
                },
        }) {
    server_.start();
  }
  std::string address() const { return "127.0.0.1:" + std::to_string(server_.port()); }
  // Returns a copy made under the lock, so a test can compare it while the server goes on
  // recording.
  std::vector<std::string> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> seen_;
  // Declared last so that it is destroyed first: the mutex and the list its callbacks write to
  // outlive it.
  proxy::ProxyServer server_;
};

class FilterRoutingTest : public ::testing::Test {
 protected:
  // Members are built before SetUp runs, so the companion already listens and its port can go into
  // the environment. The doubled backslashes leave "\." in the value, a literal dot in each site
  // pattern.
  void SetUp() override {
    ::setenv("LANYOU_ROUTED_SITES", "wap\\.portal-one\\.example|m\\.portal-two\\.example", 1);
    ::setenv("LANYOU_COMPANION", companion_.address().c_str(), 1);
    FilterProxyOptions options;
    options.exe_path_url = "lanyou-res:///";
    options.cache_folder = cache_.path();
    proxy_ = std::make_unique<FilterProxy>(std::move(options));
    proxy_->start();
  }
  void TearDown() override {
    ::unsetenv("LANYOU_ROUTED_SITES");
    ::unsetenv("LANYOU_COMPANION");
  }
  std::string proxy_address() const { return "127.0.0.1:" + std::to_string(proxy_->port()); }

  MarkingProxy companion_;
  test_support::TempDir cache_;
  // Declared after the companion and the cache folder, so it is destroyed before either of them.
  std::unique_ptr<FilterProxy> proxy_;
};

// Each step fetches a URL on the test origin rather than on the navigated site, so the route can
// come only from the decision stored in the proxy. The marked response and the companion's own
// record must both agree with it.
TEST_F(FilterRoutingTest, RoutesEachLaterRequestByTheLastDecision) {
  const std::string page = "<wml><card title=\"t\"><p>routed</p></card></wml>";
  OriginServer origin([&](const Request& request) {
    if (request.target.rfind("/deck", 0) == 0)
      return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = page};
    return Response{.body = "plain"};
  });
  const std::string site = "http://127.0.0.1:" + std::to_string(origin.port());
  const std::string local_site = "http://localhost:" + std::to_string(origin.port());
  // Each row: the navigation the browser starts, then a request of the page that follows it.
  // All requests share one kept-alive connection to the filtering proxy, so a page's later
  // requests take whatever route the most recent navigation chose.
  const struct {
    std::string navigation;
    std::string request;
    // The rows expect a case-sensitive match anywhere in the navigation's text: the upper-case
    // host fails, while a site named in a query, or inside the longer host
    // mywap.portal-one.example.net, matches.
    bool routed;
  } steps[] = {
      {"http://wap.portal-one.example/", site + "/deck", true},
      {"http://WAP.PORTAL-ONE.EXAMPLE/", site + "/img.png", false},
      {"http://other.example/go?to=m.portal-two.example", site + "/deck?from=other", true},
      {"http://m.portal-two.example/", local_site + "/local-names-go-direct", false},
      {"about:blank", site + "/img.png", false},
      {"http://mywap.portal-one.example.net/", site + "/later-sub-request", true},
  };
  CurlClient client(proxy_address());

  for (const auto& step : steps) {
    // The record grows over the whole test, so each step checks only its own increase: the totals
    // after the six rows are 1, 1, 2, 2, 2 and 3.
    const auto relayed_before = companion_.seen().size();
    service::ApplySiteRouting(step.navigation, *proxy_);
    const Reply reply = client.get(step.request);

    ASSERT_EQ(reply.code, CURLE_OK) << step.navigation;
    EXPECT_EQ(reply.has_header("X-Relayed-By"), step.routed) << step.navigation;
    EXPECT_EQ(companion_.seen().size(), relayed_before + (step.routed ? 1 : 0)) << step.navigation;
    // Both deck rows are routed, so this shows that a deck arriving through the companion is still
    // converted here. The prefix must equal exe_path_url from SetUp for the bytes to match.
    if (step.request.find("/deck") != std::string::npos) {
      EXPECT_TRUE(http_tests::same_bytes(http_tests::converted_part(reply.body),
                                         conversion::ConvertWmlPage(page, "lanyou-res:///").html))
          << step.navigation;
    }
  }
  ASSERT_TRUE(proxy_->upstream());
  EXPECT_EQ(proxy_->upstream()->text(), companion_.address());
}

TEST_F(FilterRoutingTest, TunnelsGoThroughTheCompanionWhenRouted) {
  OriginServer origin;
  const std::string target = origin.url("/tunnelled");

  service::ApplySiteRouting("http://wap.portal-one.example/", *proxy_);
  // With -p curl opens a CONNECT tunnel through the proxy even for a plain http URL.
  auto routed = test_support::run_curl({"-p", "-x", proxy_address(), target});
  ASSERT_EQ(routed.exit_code, 0) << routed.err;
  EXPECT_EQ(routed.out, "ok");
  // Comparing the whole list also shows that the GET inside the tunnel is not recorded as a
  // request of its own.
  EXPECT_EQ(companion_.seen(), std::vector<std::string>{"CONNECT " + origin.authority()});

  service::ApplySiteRouting("about:blank", *proxy_);
  auto direct = test_support::run_curl({"-p", "-x", proxy_address(), target});
  ASSERT_EQ(direct.exit_code, 0) << direct.err;
  // The companion's count stays at one while the origin's reaches two, so the second tunnel went
  // direct.
  EXPECT_EQ(companion_.seen().size(), 1u);
  EXPECT_EQ(origin.requests().size(), 2u);
}

TEST(FilterProxyUpstream, TakesOnlyAHostAndPort) {
  FilterProxy proxy(FilterProxyOptions{.cache_folder = {}});
  const struct {
    const char* text;
    bool valid;
  } cases[] = {
      {"127.0.0.1:998", true}, {"[::1]:8080", true}, {"localhost:1", true}, {"127.0.0.1", false},
      {":998", false},         {"host:0", false},    {"host:70000", false}, {"host:99x", false},
  };
  for (const auto& c : cases) {
    // Clearing first keeps an upstream accepted in an earlier case from being taken for the result
    // of this one.
    ASSERT_TRUE(proxy.set_upstream(std::nullopt));
    EXPECT_EQ(proxy.set_upstream(std::string(c.text)), c.valid) << c.text;
    EXPECT_EQ(proxy.upstream().has_value(), c.valid) << c.text;
  }
}

TEST(FilterProxyUpstream, KnowsLocalHostNames) {
  const struct {
    const char* url;
    bool local;
  } cases[] = {
      {"http://localhost:8080/a.wml", true},
      {"http://intranet/", true},
      {"intranet:443", true},
      {"http://user@wapbox:81/?q=a.b", true},
      {"http://127.0.0.1:8080/", false},
      {"http://wap.example/", false},
      {"wap.example:443", false},
      {"http://[::1]:8080/", false},
      {"http://wap.example:80/x.y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_local_host_name(c.url), c.local) << c.url;
}

}  // namespace
}  // namespace lanyou::filter
