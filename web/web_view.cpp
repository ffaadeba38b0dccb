// The WebKitWebView adapter: construction, commands, and the trampolines that turn WebKit's
// GObject signals into State changes and sigc signals. Start with adopt(), which wires them all.
#include "web/web_view.h"

#include "web/web_context.h"

#include <glibmm/exceptionhandler.h>
#include <glibmm/wrap.h>

#include <filesystem>
#include <utility>

namespace lanyou::web {
namespace {

// Status text shown when a page has finished loading.
constexpr const char* kDoneStatus = "完成";

WebKitSettings* make_settings(const std::string& user_agent) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_user_agent(settings, user_agent.c_str());
  webkit_settings_set_javascript_can_open_windows_automatically(settings, TRUE);
  return settings;
}

// Runs a signal emission so that an exception escaping any slot reaches the application's
// exception handlers instead of unwinding through WebKit's C code.
template <typename Emit, typename Result>
Result guarded(Emit&& emit, Result fallback) {
  try {
    return emit();
  } catch (...) {
    Glib::exception_handlers_invoke();
    return fallback;
  }
}

template <typename Emit>
void guarded(Emit&& emit) {
  try {
    emit();
  } catch (...) {
    Glib::exception_handlers_invoke();
  }
}

std::string trim_blanks(const std::string& text) {
  const auto is_blank = [](unsigned char c) { return c <= 0x20 || c == 0x7f; };
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && is_blank(text[begin])) ++begin;
  while (end > begin && is_blank(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

bool has_scheme(const std::string& text) {
  const auto colon = text.find(':');
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = text[i];
    if (!(std::isalnum(c) || c == '+' || c == '-' || c == '.')) return false;
  }
  return true;
}

std::string text_or_empty(const char* text) { return text ? text : ""; }

struct JavascriptCall {
  std::function<void(std::optional<std::string>)> done;
};

void javascript_finished_cb(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<JavascriptCall> call(static_cast<JavascriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) {
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) guarded([&] { call->done(std::nullopt); });
    return;
  }
  char* text = jsc_value_to_string(value);
  std::string out = text_or_empty(text);
  g_free(text);
  g_object_unref(value);
  guarded([&] { call->done(std::move(out)); });
}

}  // namespace

WebView::WebView(WebContext& context, const std::string& user_agent) {
  WebKitSettings* settings = make_settings(user_agent);
  adopt(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(),
                                     "settings", settings, nullptr)));
  g_object_unref(settings);
}

WebView::WebView(WebView& related, const std::string& user_agent) {
  WebKitSettings* settings = make_settings(user_agent);
  adopt(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "related-view", related.native(), "settings", settings,
      "user-content-manager", webkit_web_view_get_user_content_manager(related.native()),
      nullptr)));
  g_object_unref(settings);
}

void WebView::adopt(WebKitWebView* view) {
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(view));
  widget_ = Glib::wrap(GTK_WIDGET(view_));
  cancellable_ = g_cancellable_new();
  for (const char* property : {"notify::uri", "notify::is-loading"}) {
    g_signal_connect(view_, property, G_CALLBACK(notify_cb), this);
  }
  g_signal_connect(view_, "notify::title", G_CALLBACK(title_cb), this);
  g_signal_connect(webkit_web_view_get_back_forward_list(view_), "changed",
                   G_CALLBACK(history_changed_cb), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(decide_policy_cb), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(load_changed_cb), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(load_failed_cb), this);
  g_signal_connect(view_, "mouse-target-changed", G_CALLBACK(mouse_target_cb), this);
  g_signal_connect(view_, "create", G_CALLBACK(create_cb), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(context_menu_cb), this);
  widget_->show();
}

WebView::~WebView() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  webkit_web_view_stop_loading(view_);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
}

void WebView::navigate(const std::string& text) {
  const std::string address = trim_blanks(text);
  if (address.empty()) return;
  std::error_code error;
  if (std::filesystem::is_directory(address, error)) {
    // An absolute folder path already starts with the slash that ends "file://".
    load(address.front() == '/' ? "file://" + address : "file:///" + address);
    return;
  }
  load(has_scheme(address) ? address : "http://" + address);
}

void WebView::load(const std::string& uri) {
  // The engine reports the new address at once but itself loading only once the request is on
  // its way; the view counts as loading from the request on, as a browser control's Busy does.
  load_requested_ = true;
  webkit_web_view_load_uri(view_, uri.c_str());
  refresh_state();
}

bool WebView::go_back() {
  if (!webkit_web_view_can_go_back(view_)) return false;
  webkit_web_view_go_back(view_);
  return true;
}

bool WebView::go_forward() {
  if (!webkit_web_view_can_go_forward(view_)) return false;
  webkit_web_view_go_forward(view_);
  return true;
}

void WebView::stop() {
  load_requested_ = false;
  webkit_web_view_stop_loading(view_);
  refresh_state();
}

void WebView::reload() { webkit_web_view_reload(view_); }

std::string WebView::user_agent() const {
  return text_or_empty(webkit_settings_get_user_agent(webkit_web_view_get_settings(view_)));
}

void WebView::evaluate_javascript(const std::string& script,
                                  std::function<void(std::optional<std::string>)> done) {
  auto* call = new JavascriptCall{std::move(done)};
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, cancellable_, javascript_finished_cb,
                                      call);
}

void WebView::refresh_state() {
  State next;
  next.uri = text_or_empty(webkit_web_view_get_uri(view_));
  next.title = text_or_empty(webkit_web_view_get_title(view_));
  next.loading = load_requested_ || webkit_web_view_is_loading(view_);
  next.can_go_back = webkit_web_view_can_go_back(view_);
  next.can_go_forward = webkit_web_view_can_go_forward(view_);
  if (next == state_) return;
  state_ = std::move(next);
  guarded([&] { state_changed_.emit(state_); });
}

void WebView::set_status(const std::string& text) {
  if (text == status_) return;
  status_ = text;
  guarded([&] { status_text_.emit(status_); });
}

void WebView::notify_cb(GObject*, GParamSpec*, gpointer self) {
  static_cast<WebView*>(self)->refresh_state();
}

void WebView::title_cb(GObject*, GParamSpec*, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  view->refresh_state();
  // The engine may hand over a page's title only after it reported the load finished. The
  // document is complete once its title is in place, so completion is reported again then.
  if (view->load_finished_ && !view->state_.loading && !view->state_.title.empty()) {
    guarded([&] { view->document_complete_.emit(); });
  }
}

void WebView::history_changed_cb(WebKitBackForwardList*, WebKitBackForwardListItem*, gpointer,
                                 gpointer self) {
  static_cast<WebView*>(self)->refresh_state();
}

gboolean WebView::decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
  // Only navigations of the page and its frames are announced; a request for a new window is
  // announced by the new view when it navigates.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri =
      text_or_empty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  auto* view = static_cast<WebView*>(self);
  guarded([&] { view->before_navigate_.emit(uri); });
  return FALSE;
}

void WebView::load_changed_cb(WebKitWebView* native, WebKitLoadEvent event, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  view->load_requested_ = false;
  view->refresh_state();
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      view->load_failed_ = false;
      view->load_finished_ = false;
      view->set_status(text_or_empty(webkit_web_view_get_uri(native)));
      break;
    case WEBKIT_LOAD_FINISHED: {
      view->set_status(kDoneStatus);
      view->load_finished_ = true;
      const bool failed = view->load_failed_;
      guarded([&] { view->download_complete_.emit(); });
      if (!failed) guarded([&] { view->document_complete_.emit(); });
      break;
    }
    default:
      break;
  }
}

gboolean WebView::load_failed_cb(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  view->load_failed_ = true;
  view->load_requested_ = false;
  return FALSE;
}

void WebView::mouse_target_cb(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  const std::string link = webkit_hit_test_result_context_is_link(hit)
                               ? text_or_empty(webkit_hit_test_result_get_link_uri(hit))
                               : std::string();
  if (link == view->hovered_link_) return;
  view->hovered_link_ = link;
  view->set_status(link);
}

GtkWidget* WebView::create_cb(WebKitWebView*, WebKitNavigationAction*, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  WebView* created = guarded([&] { return view->new_view_.emit(); }, static_cast<WebView*>(nullptr));
  return created ? GTK_WIDGET(created->native()) : nullptr;
}

gboolean WebView::context_menu_cb(WebKitWebView*, WebKitContextMenu*, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self) {
  HitTest result;
  if (webkit_hit_test_result_context_is_link(hit)) {
    result.link_uri = text_or_empty(webkit_hit_test_result_get_link_uri(hit));
  }
  if (webkit_hit_test_result_context_is_image(hit)) {
    result.image_uri = text_or_empty(webkit_hit_test_result_get_image_uri(hit));
  }
  auto* view = static_cast<WebView*>(self);
  guarded([&] { view->context_menu_.emit(result, event); });
  return TRUE;
}

}  // namespace lanyou::web
