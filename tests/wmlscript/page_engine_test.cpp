// The WMLScript engine inside a real WebKit page: it registers with the page's WML runtime
// interface (window.lanyouWml, here a small recording stand-in, since the test is about the
// engine's side), loads units over HTTP from a loopback origin with the page's own requests, and
// drives variables, navigation and dialogs. Start with PageEngineTest.
#include "tests/support/origin_server.h"
#include "wmlscript/engine_script.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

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

bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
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
  PageEngineTest() : server_([this](const Request& request) { return serve(request); }) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr)));
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) ++static_cast<PageEngineTest*>(self)->loads_finished_;
                     }),
                     this);
  }

  ~PageEngineTest() override {
    gtk_widget_destroy(window_);
    g_object_unref(view_);
    g_object_unref(context_);
  }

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

  void load_deck() {
    const int before = loads_finished_;
    webkit_web_view_load_uri(view_, server_.url("/deck").c_str());
    ASSERT_TRUE(wait_for([&] { return loads_finished_ > before; })) << "the deck did not load";
  }

  std::string run(const std::string& script) {
    struct Outcome {
      bool done = false;
      std::string value;
    } outcome;
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
          if (value) {
            char* text = jsc_value_to_string(value);
            out->value = text;
            g_free(text);
            g_object_unref(value);
          } else {
            out->value = std::string("error: ") + (error ? error->message : "?");
            g_clear_error(&error);
          }
          out->done = true;
        },
        &outcome);
    EXPECT_TRUE(wait_for([&] { return outcome.done; })) << "the script did not finish: " << script;
    return outcome.value;
  }

  // Calls unit#function() the way the runtime does for a go to a script address.
  void call(const std::string& unit, const std::string& function) {
    run("registered.run(location.origin + '" + unit + "', '" + function + "', '', lanyouWml); 1");
  }

  std::string calls_when(const std::function<bool(const std::string&)>& ready) {
    std::string calls;
    wait_for([&] {
      calls = run("calls.join('|')");
      return ready(calls);
    });
    return calls;
  }

  bool requested(const std::string& path) {
    for (const Request& request : server_.requests()) {
      if (request.target == path) return true;
    }
    return false;
  }

  OriginServer server_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  int loads_finished_ = 0;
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
  EXPECT_TRUE(wait_for([&] { return run("document.getElementById('shown').textContent") == "greeting=Hello, "; }));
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
