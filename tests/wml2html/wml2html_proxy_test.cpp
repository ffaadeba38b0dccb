// Tests of wml2html's proxy mode: its listen-address parsing, and the real program serving a
// converted WML page to the curl program until a signal stops it.
#include "wml2html/proxy_mode.h"

#include "runtime/runtime_elements.h"

#include "tests/support/child_process.h"
#include "tests/wml2html/running_proxy.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <optional>
#include <regex>
#include <thread>

namespace lanyou::wml2html {
namespace {

using namespace std::chrono_literals;

// A case without an address is text the parser must refuse, and its port is never compared. A bare
// port gets the loopback host, so "8080" is not open to other machines unless an address is
// written. The brackets of "[::1]:8080" only separate the address from the port and are not part
// of the host, and "70000" fails because a port ends at 65535.
TEST(ParseListenAddress, TakesAPortWithAnOptionalAddress) {
  const struct {
    const char* text;
    std::optional<std::string> address;
    std::uint16_t port;
  } cases[] = {
      {"8080", "127.0.0.1", 8080},
      {"0", "127.0.0.1", 0},
      {"127.0.0.2:81", "127.0.0.2", 81},
      {"0.0.0.0:8080", "0.0.0.0", 8080},
      {"[::1]:8080", "::1", 8080},
      {"localhost:9", "localhost", 9},
      {"", std::nullopt, 0},
      {"x", std::nullopt, 0},
      {"70000", std::nullopt, 0},
      {"127.0.0.1:", std::nullopt, 0},
      {":80", std::nullopt, 0},
      {"8080x", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_listen_address(c.text);
    ASSERT_EQ(parsed.has_value(), c.address.has_value()) << c.text;
    // The assertion above lets both optionals through only when they agree, so past this line both
    // hold a value and may be dereferenced.
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, *c.address) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
  }
}

// The deck every test's origin serves.
test_support::Response wml_deck(const test_support::Request&) {
  // The request is ignored, so a request for any target gets this same deck. Only the origin's
  // request count can therefore show that something was forwarded which should not have been.
  return test_support::Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}},
                                .body = "<wml><card title=\"Deck\"><p>hi</p></card></wml>"};
}

TEST(Wml2htmlProxy, ServesConvertedPagesUntilStopped) {
  test_support::OriginServer origin(wml_deck);
  // The converted page must join this base with "style/main.css". Nothing here fetches the result,
  // so the reserved .invalid name need not resolve.
  RunningProxy proxy({"--style-base", "http://styles.invalid/"});
  const std::string through = proxy.address();
  // Curl takes an empty -x as "no proxy" and would go straight to the origin, so the test must end
  // here.
  ASSERT_FALSE(through.empty());

  // With "-D -" curl writes the response headers to standard output ahead of the body, so the
  // checks below find both in page.out.
  const auto page = test_support::run_curl({"-x", through, "-D", "-", origin.url("/deck.wml")});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  EXPECT_NE(page.out.find("Content-Type: text/html; charset=gb2312"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("<title>Deck</title>"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("http://styles.invalid/style/main.css"), std::string::npos) << page.out;
  // The same filter as the browser's: the page runs only its own scripts.
  EXPECT_NE(page.out.find("Content-Security-Policy: script-src 'nonce-"), std::string::npos) << page.out;

  EXPECT_EQ(proxy.stop(), 0);
}

// The style sheet (by default) and the runtime's scripts (always) come from the proxy itself,
// byte for byte the program's own, and never go upstream.
TEST(Wml2htmlProxy, ServesItsOwnStyleSheetAndRuntimeScripts) {
  // Declared before the proxy, the origin is destroyed after it and stays up as long as the proxy
  // may call it.
  test_support::OriginServer origin(wml_deck);
  RunningProxy proxy({});
  const std::string through = proxy.address();
  ASSERT_FALSE(through.empty());

  const auto page = test_support::run_curl({"-x", through, origin.url("/deck.wml")});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  // The path comes from the runtime's own table, so the test follows a change of the script's
  // name.
  const std::string runtime_url = "http://lanyou.invalid/" + runtime::script_resources()[0].path;
  // An empty cache_control means that the header is not checked for that resource.
  const struct {
    std::string url;
    std::string type;
    std::string excerpt;
    std::string cache_control;
  } own[] = {
      {"http://lanyou.invalid/style/main.css", "text/css", "max-width: var(--lanyou-screen-width, 360px)", ""},
      {runtime_url, "text/javascript", std::string(runtime::wml_runtime_text().substr(0, 200)), "immutable"},
  };
  // The page must name each address before it is fetched. No server answers for lanyou.invalid, so
  // a good reply can only come from the proxy.
  for (const auto& resource : own) {
    EXPECT_NE(page.out.find(resource.url), std::string::npos) << page.out;
    const auto served = test_support::run_curl({"-x", through, "-D", "-", resource.url});
    ASSERT_EQ(served.exit_code, 0) << served.err;
    EXPECT_NE(served.out.find("200"), std::string::npos) << served.out.substr(0, 300);
    EXPECT_NE(served.out.find("Content-Type: " + resource.type), std::string::npos) << served.out.substr(0, 300);
    EXPECT_NE(served.out.find(resource.excerpt), std::string::npos) << resource.url;
    if (!resource.cache_control.empty()) {
      EXPECT_NE(served.out.find(resource.cache_control), std::string::npos) << served.out.substr(0, 300);
    }
  }
  // The one request is the deck. Had both of the proxy's own files been forwarded too, the count
  // would be 3.
  EXPECT_EQ(origin.requests().size(), 1u) << "the proxy's own files never go upstream";

  EXPECT_EQ(proxy.stop(), 0);
}

// The program has to end by itself here, so it is run as a plain process and not through
// RunningProxy.
TEST(Wml2htmlProxy, RefusesAMalformedAddress) {
  const auto result = test_support::run_process({LANYOU_WML2HTML, "--proxy", "not-a-port"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.err.find("[ADDR:]PORT"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace lanyou::wml2html
