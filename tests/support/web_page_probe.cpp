// WebPageProbe: a real WebKit view that tests and benchmarks drive. Start with load, which
// waits for the very document it asked for, and evaluate.
#include "tests/support/web_page_probe.h"

#include "tests/support/ui_wait.h"

#include <cstdio>
#include <string_view>

namespace lanyou::test_support {
namespace {

// Records console errors and uncaught exceptions of every page, before any of its scripts run.
constexpr const char* kConsoleRecorder = R"js(
window.__consoleErrors = [];
(function () {
  var original = console.error;
  console.error = function () {
    window.__consoleErrors.push(Array.prototype.join.call(arguments, ' '));
    return original.apply(console, arguments);
  };
  window.addEventListener('error', function (event) { window.__consoleErrors.push('uncaught: ' + event.message); });
})();
)js";

// What the wrapper of evaluate answers when the page refuses eval.
constexpr std::string_view kEvalRefused =
    "\x01"
    "eval refused";

std::string without_fragment(const std::string& url) { return url.substr(0, url.find('#')); }

// The text as a JavaScript string literal; bytes from 0x80 up pass unchanged, so UTF-8 stays.
std::string js_string_literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    switch (c) {
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      case '\n': literal += "\\n"; break;
      case '\r': literal += "\\r"; break;
      default:
        if (static_cast<unsigned char>(c) < 0x20) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\x%02x", static_cast<unsigned char>(c));
          literal += escaped;
        } else {
          literal += c;
        }
    }
  }
  return literal + "\"";
}

void add_document_start_script(WebKitUserContentManager* content, const std::string& source) {
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

}  // namespace

WebPageProbe::WebPageProbe(WebPageProbeOptions options) : options_(std::move(options)) {
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  if (options_.proxy_uri.empty()) {
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_NO_PROXY, nullptr);
  } else {
    const gchar* const no_bypass[] = {nullptr};
    WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(options_.proxy_uri.c_str(), no_bypass);
    webkit_website_data_manager_set_network_proxy_settings(data, WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
    webkit_network_proxy_settings_free(proxy);
  }
  context_.reset(webkit_web_context_new_with_website_data_manager(data));
  g_object_unref(data);

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  add_document_start_script(content, kConsoleRecorder);
  if (!options_.document_start_script.empty()) add_document_start_script(content, options_.document_start_script);
  view_.reset(WEBKIT_WEB_VIEW(g_object_ref_sink(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "user-content-manager", content, nullptr))));
  g_object_unref(content);
  webkit_settings_set_enable_javascript_markup(webkit_web_view_get_settings(view_.get()), options_.page_scripts);

  window_.reset(gtk_offscreen_window_new());
  gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_.get()));
  gtk_widget_show_all(window_.get());
  load_handler_ = g_signal_connect(view_.get(), "load-changed",
                                   G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                                     if (event == WEBKIT_LOAD_FINISHED)
                                       ++static_cast<WebPageProbe*>(self)->loads_finished_;
                                   }),
                                   this);
}

WebPageProbe::~WebPageProbe() { g_signal_handler_disconnect(view_.get(), load_handler_); }

bool WebPageProbe::load(const std::string& url) {
  const int before = loads_finished_;
  // A load the page being left started (a form it sent, say) may report its end only after this
  // load was asked for, while this one has not begun and the old page still shows. So the old
  // page is marked, and only an unmarked page at the address counts as this load's.
  if (before > 0) evaluate_raw("document.__webPageProbeLeft = true; 'ok'");
  webkit_web_view_load_uri(view_.get(), url.c_str());
  const std::string wanted = without_fragment(url);
  return run_ui_loop_until(
      [&] {
        if (loads_finished_ <= before || webkit_web_view_is_loading(view_.get())) return false;
        return evaluate_raw("(document.__webPageProbeLeft ? 'left: ' : '') + location.href.split('#')[0]") == wanted;
      },
      options_.timeout);
}

std::string WebPageProbe::evaluate(const std::string& script) {
  // What the script throws is caught here, so a test's own error is a value to wait past and
  // never reaches the page's error handlers, which the console record counts.
  const std::string answer =
      evaluate_raw("(function () {" + options_.helpers + "\ntry { eval(''); } catch (error) { return " +
                   js_string_literal(kEvalRefused) + "; }\ntry { return String(eval(" + js_string_literal(script) +
                   ")); } catch (error) { return 'error: ' + error; } })()");
  if (answer != kEvalRefused) return answer;
  // The page's content security policy refuses eval. The engine evaluates a program given to it
  // directly all the same and answers with its last value, so the script runs as such a program,
  // after the helpers, which are then declared in the page's global scope.
  return evaluate_raw(options_.helpers + "\n" + script);
}

std::string WebPageProbe::evaluate_until(const std::string& script, const std::string& expected) {
  std::string value;
  run_ui_loop_until([&] { return (value = evaluate(script)) == expected; }, options_.timeout);
  return value;
}

int WebPageProbe::console_error_count() {
  const std::string count = evaluate("(window.__consoleErrors || []).length");
  return count.find_first_not_of("0123456789") == std::string::npos && !count.empty() ? std::stoi(count) : -1;
}

std::string WebPageProbe::console_errors() { return evaluate("(window.__consoleErrors || []).join('\\n')"); }

std::string WebPageProbe::evaluate_raw(const std::string& source) {
  // The answer may come after the deadline, so what it writes to outlives this call.
  struct Outcome {
    bool done = false;
    std::string value;
  };
  auto outcome = std::make_shared<Outcome>();
  webkit_web_view_evaluate_javascript(
      view_.get(), source.c_str(), -1, nullptr, nullptr, nullptr,
      +[](GObject* source_object, GAsyncResult* result, gpointer data) {
        const std::unique_ptr<std::shared_ptr<Outcome>> out(static_cast<std::shared_ptr<Outcome>*>(data));
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source_object), result, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          (*out)->value = text;
          g_free(text);
          g_object_unref(value);
        } else {
          (*out)->value = std::string("error: ") + (error ? error->message : "?");
          g_clear_error(&error);
        }
        (*out)->done = true;
      },
      new std::shared_ptr<Outcome>(outcome));
  if (!run_ui_loop_until([&] { return outcome->done; }, options_.timeout)) return "timed out";
  return outcome->value;
}

}  // namespace lanyou::test_support
