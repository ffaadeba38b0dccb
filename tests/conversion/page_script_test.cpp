// The page script in a real engine: converted WML pages load in a WebKitGTK view, their forms
// are submitted, and a loopback origin server records what arrives. Start with
// PageScriptTest; each test serves one page, fills its fields, presses a button and reads the request.
#include "conversion/wml_converter.h"
#include "text/codepage.h"
#include "tests/support/origin_server.h"
#include "tests/support/ui_wait.h"
#include "tests/support/web_page_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <optional>
#include <string>

namespace lanyou::conversion {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;
using test_support::run_ui_loop_until;
using test_support::WebPageProbe;

class PageScriptTest : public ::testing::Test {
 protected:
  PageScriptTest() : server_([this](const Request& request) { return serve(request); }), probe_({.timeout = 15s}) {}

  // Converts the WML page that /page serves, labelled with the charset the converter found.
  void set_page(const std::string& wml) {
    const auto result = ConvertWmlPage(wml, "/");
    std::lock_guard lock(mutex_);
    page_ = result.html;
    page_charset_ = result.PageCharset;
  }

  Response serve(const Request& request) {
    std::lock_guard lock(mutex_);
    if (request.target == "/page") {
      return Response{.headers = {{"Content-Type", "text/html; charset=" + page_charset_}}, .body = page_};
    }
    return Response{.headers = {{"Content-Type", "text/plain"}}, .body = "received"};
  }

  void load_page() { ASSERT_TRUE(probe_.load(server_.url("/page"))) << "the page did not load"; }

  // Runs a script in the page and returns its value as text.
  std::string run(const std::string& script) {
    const std::string value = probe_.evaluate(script);
    EXPECT_NE(value, "timed out") << "the script did not finish: " << script;
    return value;
  }

  // Presses the submit button of the n-th converted form.
  void press(int form) {
    run("document.querySelectorAll('form[rol=wap_form] input[type=submit]')[" + std::to_string(form) + "].click(); 1");
  }

  std::optional<Request> wait_for_request(const std::string& path) {
    std::optional<Request> found;
    run_ui_loop_until(
        [&] {
          for (const Request& request : server_.requests()) {
            if (request.target.starts_with(path)) found = request;
          }
          return found.has_value();
        },
        15s);
    return found;
  }

  OriginServer server_;
  std::mutex mutex_;
  std::string page_;
  std::string page_charset_;
  WebPageProbe probe_;
};

const std::string kFormDeck = R"wml(<?xml version="1.0" encoding="UTF-8"?>
<wml><card id="c" title="Form"><p>
<input name="name" value=""/>
<select name="city"><option value="bj">Beijing</option><option value="sh">Shanghai</option></select>
<input name="pct" value="50%25"/>
<anchor>Get<go href="/result?sid=7&amp;x=a%20b"><postfield name="who" value="$(name)"/>
<postfield name="where" value="$city"/><postfield name="raw" value="$(pct:noesc)"/>
<postfield name="un" value="$(pct:unesc)"/><postfield name="esc" value="$(name:e)"/>
<postfield name="price" value="$$5"/><postfield name="missing" value="$(nothing)"/></go></anchor>
<anchor>Post<go href="/result?k=1" method="post"><postfield name="who" value="$(name)"/>
<postfield name="fixed" value="plain"/></go></anchor>
<anchor>Odd<go href="/result?odd=1"><postfield name="myinput" value="$name"/></go></anchor>
</p></card></wml>)wml";

// The value typed into the "name" field: blanks, an ampersand and Chinese text.
const std::string kTypedName = "Li Lei & \xE4\xBD\xA0\xE5\xA5\xBD";

TEST_F(PageScriptTest, GetKeepsTheActionQueryAndAddsResolvedFields) {
  set_page(kFormDeck);
  load_page();
  ASSERT_EQ(run("typeof ruzozadav_submit"), "function");
  run("document.getElementsByName('name')[0].value = '" + kTypedName +
      "'; document.getElementsByName('city')[0].value = 'sh'; 1");
  press(0);
  const auto request = wait_for_request("/result");
  ASSERT_TRUE(request) << "nothing was submitted";
  EXPECT_EQ(request->method, "GET");
  EXPECT_EQ(request->target,
            "/result?sid=7&x=a+b&who=Li+Lei+%26+%E4%BD%A0%E5%A5%BD&where=sh&raw=50%2525&un=50%25"
            "&esc=Li%2520Lei%2520%2526%2520%25E4%25BD%25A0%25E5%25A5%25BD&price=%245&missing=");
}

TEST_F(PageScriptTest, PostSendsTheResolvedFieldsAsItsBody) {
  set_page(kFormDeck);
  load_page();
  run("document.getElementsByName('name')[0].value = '" + kTypedName + "'; 1");
  press(1);
  const auto request = wait_for_request("/result");
  ASSERT_TRUE(request) << "nothing was submitted";
  EXPECT_EQ(request->method, "POST");
  EXPECT_EQ(request->target, "/result?k=1");
  EXPECT_EQ(request->header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(request->body, "who=Li+Lei+%26+%E4%BD%A0%E5%A5%BD&fixed=plain");
}

TEST_F(PageScriptTest, OddMarkupNeverThrows) {
  set_page(kFormDeck);
  load_page();
  // Whatever it is handed, the function answers "let the browser submit" instead of throwing.
  EXPECT_EQ(run("(function () { try { return [ruzozadav_submit(null), ruzozadav_submit({}), "
                "ruzozadav_submit({getAttribute: function () { throw new Error('odd'); }})].join(); "
                "} catch (e) { return 'threw ' + e; } })()"),
            "true,true,true");
  // The converter writes "input search=..." into a postfield name that holds "input"; the
  // form still goes out.
  run("document.getElementsByName('name')[0].value = 'x'; 1");
  press(2);
  const auto request = wait_for_request("/result?odd=1");
  ASSERT_TRUE(request) << "nothing was submitted";
  EXPECT_NE(request->target.find("=x"), std::string::npos) << request->target;
}

TEST_F(PageScriptTest, AGbkPageSendsItsFieldsInGbk) {
  const std::string deck =
      "<?xml version=\"1.0\" encoding=\"gb2312\"?><wml><card title=\"T\"><p>"
      "<input name=\"kw\"/><anchor>" +
      text::utf8_to_gbk("\xE6\x90\x9C\xE7\xB4\xA2") +
      "<go href=\"/result?q=1\"><postfield name=\"kw\" value=\"$(kw)\"/></go></anchor></p></card></wml>";
  set_page(deck);
  load_page();
  run("document.getElementsByName('kw')[0].value = '\xE4\xBD\xA0\xE5\xA5\xBD'; 1");
  press(0);
  const auto request = wait_for_request("/result");
  ASSERT_TRUE(request) << "nothing was submitted";
  EXPECT_EQ(request->target, "/result?q=1&kw=%C4%E3%BA%C3");
}

}  // namespace
}  // namespace lanyou::conversion
