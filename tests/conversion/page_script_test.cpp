// The page script in a real engine: converted WML pages load in a WebKitGTK view, their forms
// are submitted, and a loopback origin server records what arrives. Start with
// PageScriptTest; each test serves one page, fills its fields, presses a button and reads the request.
#include "conversion/wml_converter.h"
#include "text/codepage.h"
#include "tests/support/origin_server.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace lanyou::conversion {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;

// Runs the GLib main loop until the condition holds or the time is up.
bool wait_for(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 15s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    g_main_context_iteration(nullptr, FALSE);
    g_usleep(1000);
  }
  return true;
}

class PageScriptTest : public ::testing::Test {
 protected:
  PageScriptTest() : server_([this](const Request& request) { return serve(request); }) {
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
    context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_, nullptr)));
    window_ = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
    gtk_widget_show_all(window_);
    g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                       if (event == WEBKIT_LOAD_FINISHED) ++static_cast<PageScriptTest*>(self)->loads_finished_;
                     }),
                     this);
  }

  ~PageScriptTest() override {
    gtk_widget_destroy(window_);
    g_object_unref(view_);
    g_object_unref(context_);
  }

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

  void load_page() {
    const int before = loads_finished_;
    webkit_web_view_load_uri(view_, server_.url("/page").c_str());
    ASSERT_TRUE(wait_for([&] { return loads_finished_ > before; })) << "the page did not load";
  }

  // Runs a script in the page and returns its value as text.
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

  // Presses the submit button of the n-th converted form.
  void press(int form) {
    run("document.querySelectorAll('form[rol=wap_form] input[type=submit]')[" + std::to_string(form) + "].click(); 1");
  }

  std::optional<Request> wait_for_request(const std::string& path) {
    std::optional<Request> found;
    wait_for([&] {
      for (const Request& request : server_.requests()) {
        if (request.target.starts_with(path)) found = request;
      }
      return found.has_value();
    });
    return found;
  }

  OriginServer server_;
  std::mutex mutex_;
  std::string page_;
  std::string page_charset_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  int loads_finished_ = 0;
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
  run("document.getElementsByName('name')[0].value = '" + kTypedName + "'; document.getElementsByName('city')[0].value = 'sh'; 1");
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
  const std::string deck = "<?xml version=\"1.0\" encoding=\"gb2312\"?><wml><card title=\"T\"><p>"
                           "<input name=\"kw\"/><anchor>" + text::utf8_to_gbk("\xE6\x90\x9C\xE7\xB4\xA2") +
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

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Listing the tests (at build time, without a display) needs no GTK.
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  gtk_init(&argc, &argv);
  return RUN_ALL_TESTS();
}
