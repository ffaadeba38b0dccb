// A real WebKit view for tests and benchmarks: it loads pages, evaluates scripts in them with a
// deadline, and records every page's console errors. Start with WebPageProbe.
#pragma once

#include <webkit2/webkit2.h>

#include <chrono>
#include <memory>
#include <string>

namespace lanyou::test_support {

struct WebPageProbeOptions {
  // The HTTP proxy every request goes through ("http://127.0.0.1:port"); empty for none.
  std::string proxy_uri;
  // A script that runs in every page before the page's own scripts (after the console recorder).
  std::string document_start_script;
  // Functions in scope of every evaluated script: how a test reads and drives its pages.
  std::string helpers;
  // False loads the pages with the scripts of their markup turned off.
  bool page_scripts = true;
  // How long a load or an evaluation may take, and how long evaluate_until keeps asking.
  std::chrono::milliseconds timeout = std::chrono::seconds(10);
};

// One web view in an offscreen window, with a context of its own that keeps nothing on disk.
// Every page records its console errors and uncaught exceptions in window.__consoleErrors
// before any script of its own runs.
class WebPageProbe {
 public:
  explicit WebPageProbe(WebPageProbeOptions options = {});
  ~WebPageProbe();
  WebPageProbe(const WebPageProbe&) = delete;
  WebPageProbe& operator=(const WebPageProbe&) = delete;

  // Loads `url` and waits until a new document from that address (the fragment aside) has
  // finished loading: false when none did in time.
  bool load(const std::string& url);

  // Runs `script` (statements or an expression, with the helpers in scope) in the page and
  // returns its value as text: "error: ..." when it throws, "timed out" when no answer came.
  std::string evaluate(const std::string& script);

  // Evaluates `script` until it gives `expected` or time is up, and returns what it gave last.
  std::string evaluate_until(const std::string& script, const std::string& expected);

  // The console errors the current page has recorded: how many, and one a line.
  int console_error_count();
  std::string console_errors();

  // The view itself, for what the probe does not wrap (Back and Forward, say).
  WebKitWebView* view() const { return view_.get(); }

 private:
  struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
  };
  struct WidgetDestroy {
    void operator()(GtkWidget* widget) const { gtk_widget_destroy(widget); }
  };

  std::string evaluate_raw(const std::string& source);

  WebPageProbeOptions options_;
  // Declared in the order they are made; the window goes first, then the view, then the context.
  std::unique_ptr<WebKitWebContext, GObjectUnref> context_;
  std::unique_ptr<WebKitWebView, GObjectUnref> view_;
  std::unique_ptr<GtkWidget, WidgetDestroy> window_;
  gulong load_handler_ = 0;
  int loads_finished_ = 0;
};

}  // namespace lanyou::test_support
