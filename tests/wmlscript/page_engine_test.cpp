// The WMLScript engine inside a real WebKit page: it registers with the page's WML runtime
// interface (window.lanyouWml, here a small recording stand-in, since the test is about the
// engine's side), loads units over HTTP from a loopback origin with the page's own requests, and
// drives variables, navigation and dialogs. Start with PageEngineTest.
#include "tests/support/origin_server.h"
#include "tests/support/ui_wait.h"
#include "tests/support/web_page_probe.h"
#include "wmlscript/engine_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace lanyou::wmlscript {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::Reply;
using test_support::Request;
using test_support::Response;
using test_support::run_ui_loop_until;
using test_support::WebPageProbe;

// A line "Key:   value" of a /proc/PID/status text, as a number (kB for the memory lines).
long status_number(const std::string& status, const std::string& key) {
  const auto at = status.find("\n" + key + ":");
  return at == std::string::npos ? -1 : std::atol(status.c_str() + at + key.size() + 2);
}

// The highest peak resident size (KiB) among this test's WebKit web processes, the processes
// that run the pages; -1 when there is none.
long web_process_peak_kib() {
  std::map<long, std::pair<long, std::string>> processes;  // pid: parent and status
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "status");
    std::string status = "\n" + std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    processes[std::stol(name)] = {status_number(status, "PPid"), status};
  }
  long peak = -1;
  for (const auto& [pid, process] : processes) {
    if (process.second.find("\nName:\tWebKitWebProces") == std::string::npos) continue;
    // Ours when this process is among its ancestors.
    for (long parent = process.first; parent > 1 && processes.count(parent); parent = processes[parent].first) {
      if (parent == ::getpid()) {
        peak = std::max(peak, status_number(process.second, "VmHWM"));
        break;
      }
    }
  }
  return peak;
}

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
    // Bodies of 100 MB, generated as they go out at about 50 MB/s (loopback runs faster than the
    // page's cancel reaches WebKit's network process): announced by their length, streamed in
    // chunks without one, and a unit; and a text that never comes.
    const Response huge{.chunk_size = 64 * 1024, .streamed_size = 100'000'000, .pace = 1ms};
    if (request.target == "/s/announced.txt" || request.target == "/s/streamed.txt" ||
        request.target == "/s/endless.wmls") {
      Response response = huge;
      response.chunked = request.target != "/s/announced.txt";
      response.headers = {
          {"Content-Type", request.target.ends_with(".wmls") ? "text/vnd.wap.wmlscript" : "text/plain"}};
      return response;
    }
    if (request.target == "/s/slow.txt") return Response{.headers = {{"Content-Type", "text/plain"}}, .silence = 1h};
    if (request.target == "/deck") {
      return Response{.headers = {{"Content-Type", "text/html; charset=utf-8"}},
                      .body = std::string(kPageHead) + std::string(engine_script()) + "</script></body></html>"};
    }
    if (request.target.starts_with("/s/")) {
      return Response{.headers = {{"Content-Type", "text/vnd.wap.wmlscript"}},
                      .body = read_unit(request.target.substr(3))};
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

  // Calls unit#function(args) the way the runtime does for a go to a script address.
  void call(const std::string& unit, const std::string& function, const std::string& args = "") {
    run("registered.run(location.origin + '" + unit + "', '" + function + "', \"" + args + "\", lanyouWml); 1");
  }

  // The reply to target once it has ended, or nothing when it has not within the deadline.
  std::optional<Reply> ended_reply(const std::string& target) {
    std::optional<Reply> found;
    run_ui_loop_until(
        [&] {
          for (const Reply& reply : server_.replies()) {
            if (reply.target == target) found = reply;
          }
          return found.has_value();
        },
        15s);
    return found;
  }

  std::string calls_when(const std::function<bool(const std::string&)>& ready) {
    std::string calls;
    run_ui_loop_until(
        [&] {
          calls = run("calls.join('|')");
          return ready(calls);
        },
        15s);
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
  EXPECT_TRUE(run_ui_loop_until(
      [&] { return run("document.getElementById('shown').textContent") == "greeting=Hello, "; }, 15s));
  EXPECT_EQ(run("calls.join('|')"), "alert Not an age: old");
  int fetches = 0;
  for (const Request& request : server_.requests()) fetches += request.target == "/c/browser.wmls";
  EXPECT_EQ(fetches, 1);
}

TEST_F(PageEngineTest, AScriptErrorIsShownInTheCard) {
  load_deck();
  call("/s/broken.wmls", "f");
  const auto calls = calls_when([](const std::string& c) { return !c.empty(); });
  EXPECT_TRUE(calls.starts_with("alert 脚本 broken.wmls 无法运行：第 2 行：")) << calls;
}

struct LoadCase {
  const char* unit;
  const char* function;
  const char* args;
  // What the origin was asked for, and whether the page cuts its reply short (a text that never
  // comes has no reply to look at).
  const char* target;
  bool cut_short;
  const char* shown;
};

// Loads over the page's own requests stop at their bounds, with their message in the card: a
// 100 MB body is not read, whether its length is announced or it streams in chunks, so the
// origin sends only a small part of it before the page closes the connection, and the page's
// process does not grow by anything like it; a text that does not come is given up. After each,
// the deck's next script runs as usual.
TEST_F(PageEngineTest, LoadsStopAtTheirBoundsAndTheNextScriptRuns) {
  const std::vector<LoadCase> cases = {
      {"/s/bounds.wmls", "loadText", "'announced.txt'", "/s/announced.txt", true,
       "alert 脚本从 announced.txt 载入的文本大小超过 1 MiB，脚本已停止。"},
      {"/s/bounds.wmls", "loadText", "'streamed.txt'", "/s/streamed.txt", true,
       "alert 脚本从 streamed.txt 载入的文本大小超过 1 MiB，脚本已停止。"},
      {"/s/endless.wmls", "f", "", "/s/endless.wmls", true, "alert 脚本 endless.wmls 无法载入：大小超过 1 MiB。"},
      {"/s/bounds.wmls", "loadText", "'slow.txt'", "/s/slow.txt", false,
       "alert 脚本从 slow.txt 载入的文本超过 2 秒仍未收到，脚本已停止。"},
  };
  load_deck();
  run("lanyouWml.maxLoadMilliseconds = 2000; 1");
  call("/s/browser.wmls", "greet");
  ASSERT_TRUE(run_ui_loop_until(
      [&] { return run("document.getElementById('shown').textContent") == "greeting=Hello, "; }, 15s));
  const long peak_before = web_process_peak_kib();
  ASSERT_GT(peak_before, 0) << "no web process of this test found";
  for (const LoadCase& c : cases) {
    SCOPED_TRACE(c.target);
    run("calls = []; document.getElementById('shown').textContent = ''; 1");
    call(c.unit, c.function, c.args);
    EXPECT_EQ(calls_when([](const std::string& calls) { return !calls.empty(); }), c.shown);
    if (c.cut_short) {
      const auto reply = ended_reply(c.target);
      ASSERT_TRUE(reply.has_value()) << "the origin is still sending " << c.target;
      EXPECT_FALSE(reply->whole);
      EXPECT_LT(reply->body_bytes, 100'000'000u / 4) << "bytes of 100 MB went out";
    }
    call("/s/browser.wmls", "greet");
    EXPECT_TRUE(run_ui_loop_until(
        [&] { return run("document.getElementById('shown').textContent") == "greeting=Hello, "; }, 15s));
  }
  // Read whole, one body alone would be 100 MB of bytes and twice that as text; what the page
  // keeps of bodies cut near 1 MiB stays far below (25-50 MB on these machines, with the
  // engine's own buffers), whatever the load of a shared machine.
  EXPECT_LT(web_process_peak_kib() - peak_before, 100'000) << "KiB of growth for bodies of 100 MB";
}

}  // namespace
}  // namespace lanyou::wmlscript
