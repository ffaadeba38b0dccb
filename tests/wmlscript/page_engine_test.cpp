// The WMLScript engine inside a real WebKit page: it registers with the page's WML runtime
// interface (window.lanyouWml, here a small recording stand-in, since the test is about the
// engine's side), loads units over HTTP from a loopback origin with the page's own requests, and
// drives variables, navigation and dialogs. Start with PageEngineTest.
#include "tests/support/origin_server.h"
#include "tests/support/ui_wait.h"
#include "tests/support/web_page_probe.h"
#include "wmlscript/engine_script.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

namespace lanyou::wmlscript {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;
using test_support::run_ui_loop_until;
using test_support::WebPageProbe;

std::string read_unit(const std::string& name) {
  std::ifstream in(std::filesystem::path(LANYOU_WMLSCRIPT_UNITS) / name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stand-in runtime records every call and shows the last variable set in the page.
constexpr const char* kPageHead = R"html(<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>deck</title></head><body><p id="shown"></p>
<script>
var calls = [];
var vars = {};
var registered = null;
var pendingDialog = null;
window.lanyouWml = {
  getVar: function (n) { return vars[n] || ''; },
  setVar: function (n, v) { vars[n] = v; document.getElementById('shown').textContent = n + '=' + v; return true; },
  go: function (href) { calls.push('go ' + href); },
  prev: function () { calls.push('prev'); },
  refresh: function () { calls.push('refresh'); },
  newContext: function () { calls.push('newContext'); },
  getCurrentCard: function () { return 'c1'; },
  alert: function (text, done) { calls.push('alert ' + text); pendingDialog = done; },
  confirm: function (text, ok, cancel, done) { calls.push('confirm ' + text); pendingDialog = done; },
  prompt: function (text, initial, done) { calls.push('prompt ' + text); pendingDialog = done; },
  registerScriptEngine: function (engine) { registered = engine; }
};
</script>
<script>)html";

class PageEngineTest : public ::testing::Test {
 protected:
  PageEngineTest() : server_([this](const Request& request) { return serve(request); }), probe_({.timeout = 15s}) {}

  Response serve(const Request& request) {
    if (request.target == "/deck") {
      return Response{.headers = {{"Content-Type", "text/html; charset=utf-8"}},
                      .body = std::string(kPageHead) + std::string(engine_script()) + "</script></body></html>"};
    }
    if (request.target.starts_with("/s/")) {
      return Response{.headers = {{"Content-Type", "text/vnd.wap.wmlscript"}}, .body = read_unit(request.target.substr(3))};
    }
    if (request.target.starts_with("/c/")) {
      return Response{.headers = {{"Content-Type", "application/vnd.wap.wmlscriptc"}},
                      .body = read_unit(request.target.substr(3) + "c")};
    }
    return Response{.status = 404, .body = "none"};
  }

  void load_deck() { ASSERT_TRUE(probe_.load(server_.url("/deck"))) << "the deck did not load"; }

  std::string run(const std::string& script) {
    const std::string value = probe_.evaluate(script);
    EXPECT_NE(value, "timed out") << "the script did not finish: " << script;
    return value;
  }

  // Calls unit#function() the way the runtime does for a go to a script address.
  void call(const std::string& unit, const std::string& function) {
    run("registered.run(location.origin + '" + unit + "', '" + function + "', '', lanyouWml); 1");
  }

  std::string calls_when(const std::function<bool(const std::string&)>& ready) {
    std::string calls;
    run_ui_loop_until([&] {
      calls = run("calls.join('|')");
      return ready(calls);
    }, 15s);
    return calls;
  }

  bool requested(const std::string& path) {
    for (const Request& request : server_.requests()) {
      if (request.target == path) return true;
    }
    return false;
  }

  OriginServer server_;
  WebPageProbe probe_;
};

TEST_F(PageEngineTest, RegistersWithTheRuntimeAndRunsASourceUnitLoadedOverHttp) {
  load_deck();
  EXPECT_EQ(run("registered === LanyouWmlScript.runtimeEngine"), "true");
  run("vars.age = '41'; 1");
  call("/s/browser.wmls", "validateAge");
  EXPECT_EQ(calls_when([](const std::string& c) { return !c.empty(); }), "go #next");
  EXPECT_EQ(run("document.getElementById('shown').textContent"), "years=42");
  EXPECT_TRUE(requested("/s/browser.wmls"));
}

TEST_F(PageEngineTest, ACompiledUnitWaitsForItsInPageDialog) {
  load_deck();
  run("vars.age = 'old'; 1");
  call("/c/browser.wmls", "validateAge");
  EXPECT_EQ(calls_when([](const std::string& c) { return !c.empty(); }), "alert Not an age: old");
  run("pendingDialog(); 1");
  // The script ends after the answer without moving on; the deck's next call finds the unit
  // already loaded.
  call("/c/browser.wmls", "greet");
  EXPECT_TRUE(run_ui_loop_until([&] { return run("document.getElementById('shown').textContent") == "greeting=Hello, "; }, 15s));
  EXPECT_EQ(run("calls.join('|')"), "alert Not an age: old");
  int fetches = 0;
  for (const Request& request : server_.requests()) fetches += request.target == "/c/browser.wmls";
  EXPECT_EQ(fetches, 1);
}

TEST_F(PageEngineTest, AScriptErrorIsShownInTheCard) {
  load_deck();
  call("/s/broken.wmls", "f");
  const auto calls = calls_when([](const std::string& c) { return !c.empty(); });
  EXPECT_TRUE(calls.starts_with("alert The script broken.wmls cannot run: line 2")) << calls;
}

}  // namespace
}  // namespace lanyou::wmlscript
