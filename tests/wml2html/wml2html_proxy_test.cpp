// Tests of wml2html's proxy mode: its listen-address parsing, and the real program serving a
// converted WML page to the curl program until a signal stops it.
#include "wml2html/proxy_mode.h"

#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

namespace lanyou::wml2html {
namespace {

using namespace std::chrono_literals;

TEST(ParseListenAddress, TakesAPortWithAnOptionalAddress) {
  const struct {
    const char* text;
    std::optional<std::string> address;
    std::uint16_t port;
  } cases[] = {
      {"8080", "127.0.0.1", 8080},     {"0", "127.0.0.1", 0},           {"127.0.0.2:81", "127.0.0.2", 81},
      {"0.0.0.0:8080", "0.0.0.0", 8080}, {"[::1]:8080", "::1", 8080},    {"localhost:9", "localhost", 9},
      {"", std::nullopt, 0},            {"x", std::nullopt, 0},         {"70000", std::nullopt, 0},
      {"127.0.0.1:", std::nullopt, 0},  {":80", std::nullopt, 0},       {"8080x", std::nullopt, 0},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_listen_address(c.text);
    ASSERT_EQ(parsed.has_value(), c.address.has_value()) << c.text;
    if (!parsed) continue;
    EXPECT_EQ(parsed->host, *c.address) << c.text;
    EXPECT_EQ(parsed->port, c.port) << c.text;
  }
}

TEST(Wml2htmlProxy, ServesConvertedPagesUntilStopped) {
  test_support::OriginServer origin([](const test_support::Request&) {
    return test_support::Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}},
                                  .body = "<wml><card title=\"Deck\"><p>hi</p></card></wml>"};
  });
  test_support::TempDir home;
  test_support::ChildProcess proxy({LANYOU_WML2HTML, "--proxy", "0", "--style-base", "http://styles.invalid/"},
                                   {{"XDG_CACHE_HOME", home.path().string()}});

  // The program names the port the system chose on its standard error.
  const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
  std::smatch found;
  std::string said;
  for (auto waited = 0ms; waited < 10s && !std::regex_search(said, found, listening); waited += 20ms) {
    std::this_thread::sleep_for(20ms);
    said = proxy.stderr_text();
  }
  ASSERT_FALSE(found.empty()) << said;

  const auto page = test_support::run_curl({"-x", "127.0.0.1:" + found[1].str(), "-D", "-", origin.url("/deck.wml")});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  EXPECT_NE(page.out.find("Content-Type: text/html; charset=gb2312"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("<title>Deck</title>"), std::string::npos) << page.out;
  EXPECT_NE(page.out.find("http://styles.invalid/style/main.css"), std::string::npos) << page.out;

  proxy.send_signal(SIGTERM);
  EXPECT_EQ(proxy.wait_for_exit(10s), 0);
}

TEST(Wml2htmlProxy, ServesItsOwnStyleSheetAsTheDefaultStyleBase) {
  test_support::OriginServer origin([](const test_support::Request&) {
    return test_support::Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}},
                                  .body = "<wml><card title=\"Deck\"><p>hi</p></card></wml>"};
  });
  test_support::TempDir home;
  test_support::ChildProcess proxy({LANYOU_WML2HTML, "--proxy", "0"}, {{"XDG_CACHE_HOME", home.path().string()}});
  const std::regex listening("listening on 127\\.0\\.0\\.1:([0-9]+)");
  std::smatch found;
  std::string said;
  for (auto waited = 0ms; waited < 10s && !std::regex_search(said, found, listening); waited += 20ms) {
    std::this_thread::sleep_for(20ms);
    said = proxy.stderr_text();
  }
  ASSERT_FALSE(found.empty()) << said;
  const std::string through = "127.0.0.1:" + found[1].str();

  const auto page = test_support::run_curl({"-x", through, origin.url("/deck.wml")});
  ASSERT_EQ(page.exit_code, 0) << page.err;
  const std::string style_url = "http://lanyou-style.invalid/style/main.css";
  EXPECT_NE(page.out.find(style_url), std::string::npos) << page.out;

  // The style sheet comes from the proxy itself, byte for byte the program's own.
  const auto style = test_support::run_curl({"-x", through, "-D", "-", style_url});
  ASSERT_EQ(style.exit_code, 0) << style.err;
  EXPECT_NE(style.out.find("200"), std::string::npos) << style.out;
  EXPECT_NE(style.out.find("Content-Type: text/css"), std::string::npos) << style.out;
  EXPECT_NE(style.out.find("max-width: 360px"), std::string::npos) << style.out;
  EXPECT_EQ(origin.requests().size(), 1u) << "the style sheet never goes upstream";

  proxy.send_signal(SIGTERM);
  EXPECT_EQ(proxy.wait_for_exit(10s), 0);
}

TEST(Wml2htmlProxy, RefusesAMalformedAddress) {
  const auto result = test_support::run_process({LANYOU_WML2HTML, "--proxy", "not-a-port"});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_NE(result.err.find("[ADDR:]PORT"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace lanyou::wml2html
