// The page wml2html --runtime writes, opened from a file in a real WebKit view: the policy it
// carries in its first element stands in for the proxy's header. Start with the one test.
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"
#include "tests/support/ui_wait.h"
#include "tests/support/web_page_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace lanyou::wml2html {
namespace {

using namespace std::chrono_literals;

bool reached(const test_support::OriginServer& origin, const std::string& target) {
  for (const auto& request : origin.requests()) {
    if (request.target == target) return true;
  }
  return false;
}

// The deck shows card by card while the script its page brings (a script element, an event
// attribute) runs nowhere; the same file without its policy element, the control, runs it.
TEST(Wml2htmlOffline, TheRuntimePageRunsOnlyItsOwnScripts) {
  test_support::OriginServer origin;
  const std::string hit = origin.url("/hit");
  test_support::TempDir dir;
  const std::string deck =
      "<wml><card id=\"a\" title=\"Offline\"><p>First <a href=\"#b\">on</a>"
      "<script>fetch('" +
      hit + "')</script><img src=\"missing.png\" onerror=\"fetch('" + hit +
      "')\"/></p></card><card id=\"b\"><p>Second</p></card></wml>";
  const auto written = test_support::run_process({WML2HTML_PATH, "--runtime", dir.write("deck.wml", deck).string()});
  ASSERT_EQ(written.exit_code, 0) << written.err;
  const std::string policy = "<meta http-equiv=\"Content-Security-Policy\"";
  const auto policy_at = written.out.find(policy);
  ASSERT_LT(policy_at, 40u) << written.out.substr(0, 200);
  const auto page = dir.write("deck.html", written.out);
  const auto control = dir.write(
      "control.html", written.out.substr(0, policy_at) + written.out.substr(written.out.find('>', policy_at) + 1));

  test_support::WebPageProbe probe({.helpers = "function text() { var c = document.querySelector('.wml-card'); "
                                               "return c ? c.textContent.replace(/\\s+/g, ' ').trim() : ''; }",
                                    .timeout = 10s});
  ASSERT_TRUE(probe.load("file://" + page.string()));
  // The script element's text shows in the card, as a phone showed the text of markup it did not know.
  EXPECT_EQ(probe.evaluate_until("text().indexOf('First on') === 0", "true"), "true") << probe.evaluate("text()");
  EXPECT_EQ(probe.evaluate("document.title"), "Offline");
  EXPECT_EQ(probe.evaluate_until("document.querySelector('.wml-card a').click(); text()", "Second"), "Second");
  // A request the page makes now arrives after any the page's own script would have made.
  probe.evaluate("fetch('" + origin.url("/settled") + "'); 'ok'");
  EXPECT_TRUE(test_support::run_ui_loop_until([&] { return reached(origin, "/settled"); }));
  test_support::run_ui_loop_for(300ms);
  EXPECT_FALSE(reached(origin, "/hit")) << "the page's own script ran";

  ASSERT_TRUE(probe.load("file://" + control.string()));
  EXPECT_TRUE(test_support::run_ui_loop_until([&] { return reached(origin, "/hit"); }))
      << "the payload itself does not run";
}

}  // namespace
}  // namespace lanyou::wml2html
