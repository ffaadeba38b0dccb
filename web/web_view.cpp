// The WebKitWebView adapter: construction, commands, and the trampolines that turn WebKit's
// GObject signals into State changes and sigc signals. Start with adopt(), which wires them all.
#include "web/web_view.h"

#include "web/guarded.h"
#include "web/local_decks.h"
#include "web/web_address.h"
#include "web/web_context.h"

#include <glibmm/main.h>
#include <glibmm/wrap.h>

#include <filesystem>
#include <memory>
#include <utility>

namespace lanyou::web {
namespace {

// Status text shown when a page has finished loading.
constexpr const char* kDoneStatus = "完成";

// The caller owns the returned settings. Both constructors hand them to g_object_new, where the
// view takes a reference of its own, and then drop theirs.
WebKitSettings* make_settings(const std::string& user_agent) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_user_agent(settings, user_agent.c_str());
  // Scripts open windows only in answer to the user's click or key, as the engine's own popup
  // rule has it; create_cb holds links with a target of their own to the same rule.
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  // Settings are made afresh for each view, so changing one view's user agent leaves the others
  // alone.
  return settings;
}

// WebKit's getters return null where there is nothing to tell, such as the address of a view that
// has loaded nothing, and a std::string must not be built from null.
std::string text_or_empty(const char* text) { return text ? text : ""; }

// Keeps the caller's callback on the heap while the engine runs the script. evaluate_javascript
// allocates it and javascript_finished_cb frees it.
struct JavascriptCall {
  std::function<void(std::optional<std::string>)> done;
};

// Ends an evaluate_javascript call. The unique_ptr takes over the JavascriptCall first, so it is
// freed on each way out, the cancelled one included.
void javascript_finished_cb(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<JavascriptCall> call(static_cast<JavascriptCall*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (error) {
    // Cancellation comes from ~WebView, so `done` is dropped without a call: what it captured may
    // be going away with the view. A script that throws or cannot run is another error and yields
    // nullopt.
    const bool cancelled = g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED);
    g_error_free(error);
    if (!cancelled) guarded([&] { call->done(std::nullopt); });
    return;
  }
  // The value is converted as JavaScript's String() would do it: a script `1 + 2` gives "3", and
  // one without a result gives "undefined". The string and the value are both owned here and must
  // be released.
  char* text = jsc_value_to_string(value);
  std::string out = text_or_empty(text);
  g_free(text);
  g_object_unref(value);
  guarded([&] { call->done(std::move(out)); });
}

}  // namespace

// The deck watch only stores its callback here. Nothing can call reload() before adopt() has set
// view_, because watching starts when a page is committed.
WebView::WebView(WebContext& context, const std::string& user_agent, DeviceScreen screen)
    : deck_watch_([this] { reload(); }) {
  WebKitSettings* settings = make_settings(user_agent);
  WebKitUserContentManager* content = new_content_for_screen(screen);
  adopt(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context.get(), "settings",
                                     settings, "user-content-manager", content, nullptr)));
  // The view holds its own references to both objects by now; these two were the constructor's.
  g_object_unref(content);
  g_object_unref(settings);
}

// Works like the other constructor, but "related-view" takes the place of "web-context": the new
// view takes its context from the related one, along with the web process.
WebView::WebView(WebView& related, const std::string& user_agent, DeviceScreen screen)
    : deck_watch_([this] { reload(); }) {
  WebKitSettings* settings = make_settings(user_agent);
  // The screen's style sheet is the view's own, so its content manager is too.
  WebKitUserContentManager* content = new_content_for_screen(screen);
  adopt(WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related.native(),
                                     "settings", settings, "user-content-manager", content,
                                     nullptr)));
  g_object_unref(content);
  g_object_unref(settings);
}

// Completes construction for both constructors. Each handler gets `this` as its data, which is
// what lets the destructor remove them all by data. A handler connected to an object other than
// the view, its history list or its find controller needs a disconnect of its own there.
void WebView::adopt(WebKitWebView* view) {
  // A new widget starts with a floating reference. Sinking it makes this object an owner, so the
  // view outlives its removal from a container and goes only with the g_object_unref in the
  // destructor.
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(view));
  widget_ = Glib::wrap(GTK_WIDGET(view_));
  cancellable_ = g_cancellable_new();
  // These notifications often come in bursts. They all end in refresh_state, which compares the
  // whole State and emits only for a real difference.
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
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(tls_error_cb), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(button_press_cb), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(web_process_terminated_cb), this);
  for (const char* property : {"notify::estimated-load-progress"}) {
    g_signal_connect(view_, property, G_CALLBACK(notify_cb), this);
  }
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
  // A single find() starts both a search and a count, so found_ may be emitted more than once for
  // it; listeners should take the latest number.
  g_signal_connect(finder, "counted-matches", G_CALLBACK(found_cb), this);
  g_signal_connect(finder, "found-text", G_CALLBACK(found_cb), this);
  g_signal_connect(finder, "failed-to-find-text", G_CALLBACK(not_found_cb), this);
  widget_->show();
}

// The order matters: first whatever could call back later is silenced, then the handlers are
// removed, and only then is the widget taken apart.
WebView::~WebView() {
  // Both idle callbacks capture `this` and would call load() on a destroyed view if they were
  // still pending.
  retry_.disconnect();
  redirect_.disconnect();
  deck_watch_.stop();
  // Scripts still running end as cancelled, which javascript_finished_cb takes as the sign not to
  // call `done`.
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  // Handlers go before stop_loading and the destruction below, since both can make the engine emit
  // signals that would reach a half-destroyed object. The history list and the find controller are
  // fetched from the view, so it must still be alive here.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_back_forward_list(view_), this);
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_find_controller(view_), this);
  webkit_web_view_stop_loading(view_);
  gtk_widget_destroy(GTK_WIDGET(view_));
  g_object_unref(view_);
}

// The kind is returned even when nothing loads, so the caller can tell blank text from text that
// is no address. An address that load() refuses for its length depends on what read_typed_address
// made of it.
TypedAddress::Kind WebView::navigate(const std::string& text) {
  const TypedAddress typed = read_typed_address(text);
  if (typed.kind == TypedAddress::Kind::address) load(typed.uri);
  return typed.kind;
}

// load_requested_ is set before the engine is called, and refresh_state at the end publishes it:
// on an idle view `loading` becomes true at once. The flag is cleared by the first load event, a
// failure, stop() or the end of the web process.
void WebView::load(const std::string& uri) {
  if (is_too_long_address(uri)) return;
  // The engine reports the new address at once but itself loading only once the request is on
  // its way; the view counts as loading from the request on, as a browser control's Busy does.
  load_requested_ = true;
  // Holds a value only for an address that has a local-deck form; any other address is loaded as
  // given.
  const auto local = local_deck_address(uri);
  webkit_web_view_load_uri(view_, local.value_or(uri).c_str());
  refresh_state();
}

bool WebView::go_back() {
  if (!webkit_web_view_can_go_back(view_)) return false;
  webkit_web_view_go_back(view_);
  return true;
}

// The engine lists the nearest entry first, and inserting each at the front turns that round.
// After visits to A, B and C, with D shown and `most` at 2, the engine gives C, B and the result
// is B, C.
std::vector<WebView::HistoryEntry> WebView::back_entries(unsigned most) const {
  std::vector<HistoryEntry> entries;
  WebKitBackForwardList* list = webkit_web_view_get_back_forward_list(view_);
  // The list and its items belong to the view.
  GList* back = webkit_back_forward_list_get_back_list_with_limit(list, most);
  for (GList* item = back; item != nullptr; item = item->next) {
    auto* entry = WEBKIT_BACK_FORWARD_LIST_ITEM(item->data);
    const char* title = webkit_back_forward_list_item_get_title(entry);
    entries.insert(entries.begin(),
                   {webkit_back_forward_list_item_get_uri(entry), title ? title : ""});
  }
  // Frees the list's nodes only, not the items they point to.
  g_list_free(back);
  return entries;
}

bool WebView::go_forward() {
  if (!webkit_web_view_can_go_forward(view_)) return false;
  webkit_web_view_go_forward(view_);
  return true;
}

// Clearing the flag matters when stop() comes before the engine has reported on the load:
// otherwise refresh_state would go on showing the view as loading.
void WebView::stop() {
  load_requested_ = false;
  webkit_web_view_stop_loading(view_);
  refresh_state();
}

void WebView::reload() { webkit_web_view_reload(view_); }

void WebView::reload_bypassing_cache() { webkit_web_view_reload_bypass_cache(view_); }

// The page is loaded under the address `uri`, so the view reports that address while showing
// `html`. accept_certificate relies on this when it compares the view's address with the refused
// one.
void WebView::show_page_for(const std::string& uri, const std::string& html) {
  webkit_web_view_load_alternate_html(view_, html.c_str(), uri.c_str(), nullptr);
}

double WebView::zoom() const { return webkit_web_view_get_zoom_level(view_); }

void WebView::set_zoom(double level) { webkit_web_view_set_zoom_level(view_, level); }

// The text is remembered so that find_next and find_previous act only while a search is on.
// Results arrive later through found_cb and not_found_cb.
void WebView::find(const std::string& text) {
  find_text_ = text;
  WebKitFindController* finder = webkit_web_view_get_find_controller(view_);
  if (text.empty()) {
    webkit_find_controller_search_finish(finder);
    // Ending a search brings no result from the engine, so the count of 0 is sent from here to let
    // listeners clear theirs.
    guarded([&] { found_.emit(0); });
    return;
  }
  const guint options = WEBKIT_FIND_OPTIONS_CASE_INSENSITIVE | WEBKIT_FIND_OPTIONS_WRAP_AROUND;
  constexpr guint kMostMatches = 1000;
  // The search highlights and selects, the count only counts; each reports through its own signal.
  // Both must get the same options and limit, or their numbers would disagree.
  webkit_find_controller_search(finder, text.c_str(), options, kMostMatches);
  webkit_find_controller_count_matches(finder, text.c_str(), options, kMostMatches);
}

void WebView::find_next() {
  if (!find_text_.empty())
    webkit_find_controller_search_next(webkit_web_view_get_find_controller(view_));
}

void WebView::find_previous() {
  if (!find_text_.empty())
    webkit_find_controller_search_previous(webkit_web_view_get_find_controller(view_));
}

// Unlike find() with an empty text, this emits no count.
void WebView::end_find() {
  find_text_.clear();
  webkit_find_controller_search_finish(webkit_web_view_get_find_controller(view_));
}

std::string WebView::user_agent() const {
  return text_or_empty(webkit_settings_get_user_agent(webkit_web_view_get_settings(view_)));
}

// Returns at once; `done` runs later from the main loop. Ownership of `call` passes to
// javascript_finished_cb, which GIO's asynchronous pattern calls once, on cancellation too.
void WebView::evaluate_javascript(const std::string& script,
                                  std::function<void(std::optional<std::string>)> done) {
  auto* call = new JavascriptCall{std::move(done)};
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, cancellable_, javascript_finished_cb, call);
}

// Reads the whole State anew from the engine instead of patching single fields, so it can be
// called from any handler, as often as needed, without the fields drifting apart.
void WebView::refresh_state() {
  State next;
  next.uri = text_or_empty(webkit_web_view_get_uri(view_));
  next.title = text_or_empty(webkit_web_view_get_title(view_));
  next.loading = load_requested_ || webkit_web_view_is_loading(view_);
  next.can_go_back = webkit_web_view_can_go_back(view_);
  next.can_go_forward = webkit_web_view_can_go_forward(view_);
  next.progress = webkit_web_view_get_estimated_load_progress(view_);
  if (next == state_) return;
  // Stored before the emission, so a listener that calls state() sees the new values, and one that
  // causes another refresh is compared against them.
  state_ = std::move(next);
  guarded([&] { state_changed_.emit(state_); });
}

// Repeated texts are swallowed. Load stages and hovered links share this one text, and the latest
// of them wins.
void WebView::set_status(const std::string& text) {
  if (text == status_) return;
  status_ = text;
  guarded([&] { status_text_.emit(status_); });
}

void WebView::notify_cb(GObject*, GParamSpec*, gpointer self) {
  static_cast<WebView*>(self)->refresh_state();
}

// The refresh comes first because the test below reads state_. A title that changes later, on a
// page long finished, also emits document_complete_, so its listeners must bear repetition.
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

// TRUE tells the engine that the decision has been made here; FALSE leaves it to the engine's
// default, which lets an ordinary navigation go on.
gboolean WebView::decide_policy_cb(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // A page the engine cannot show is saved as a download instead of vanishing. (A response
    // marked as an attachment is a download already by the engine's own rule.)
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    // Limited to the page itself: an unsupported type inside a frame or a subresource is left to
    // the engine. The download interrupts the page load, and load_failed_cb keeps quiet about that
    // error.
    if (webkit_response_policy_decision_is_main_frame_main_resource(response) &&
        !webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_download(decision);
      return TRUE;
    }
    return FALSE;
  }
  // A request for a new window is announced by the new view when it navigates.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  if (!view->decide_navigation(action)) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  return FALSE;
}

// Returns whether the navigation may go on in this view. The special cases come first and each
// refuses it, so before_navigate_ is emitted only for a navigation that this view lets through.
bool WebView::decide_navigation(WebKitNavigationAction* action) {
  const std::string uri =
      text_or_empty(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
  if (uri.starts_with(kAcceptCertificateUri)) {
    accept_certificate(action, uri);
    return false;
  }
  // The engine cannot open a telephone number; the desktop dials it, at the user's own click only.
  if (g_ascii_strncasecmp(uri.c_str(), "tel:", 4) == 0) {
    if (webkit_navigation_action_is_user_gesture(action))
      guarded([&] { open_on_desktop_.emit(uri); });
    return false;
  }
  // The engine lets only local pages and the user's own drops reach "file:" addresses; a deck
  // there loads through the local-deck scheme instead, once this navigation has been refused.
  if (auto local = local_deck_address(uri)) {
    // Only the latest redirect counts: if two such navigations come before the main loop is idle,
    // the first one's load is dropped. Returning false from the callback makes it run once.
    redirect_.disconnect();
    redirect_ = Glib::signal_idle().connect([this, local = std::move(*local)] {
      load(local);
      return false;
    });
    return false;
  }
  // The button alone is not enough, since a navigation by script can also result from a click.
  // Only a followed link opens in a new tab: by middle click, or by primary click with Ctrl held,
  // whatever other modifiers are down.
  const bool is_link =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const guint button = webkit_navigation_action_get_mouse_button(action);
  const guint modifiers = webkit_navigation_action_get_modifiers(action);
  if (is_link && (button == GDK_BUTTON_MIDDLE ||
                  (button == GDK_BUTTON_PRIMARY && (modifiers & GDK_CONTROL_MASK)))) {
    guarded([&] { open_in_new_tab_.emit(uri); });
    return false;
  }
  guarded([&] { before_navigate_.emit(uri); });
  return true;
}

void WebView::accept_certificate(WebKitNavigationAction* action, const std::string& uri) {
  // Only the user's own click on the "continue" link of the error page that this view shows
  // goes on: the link carries that page's key, and the view still shows the page, at the
  // refused address. A script cannot click for the user, and a page elsewhere cannot know the key.
  const bool clicked =
      webkit_navigation_action_is_user_gesture(action) &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const bool on_error_page = text_or_empty(webkit_web_view_get_uri(view_)) == refused_.uri();
  if (!clicked || !on_error_page || !refused_.matches(kAcceptCertificateUri, uri)) return;
  // The certificate is allowed per host, so the host is cut out of the refused address. An address
  // that does not parse trusts nothing.
  GUri* parsed = g_uri_parse(refused_.uri().c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed) return;
  // Trust that certificate for its host until the program ends, then load the page again.
  WebKitWebContext* context = webkit_web_view_get_context(view_);
  webkit_web_context_allow_tls_certificate_for_host(context, refused_.certificate(),
                                                    g_uri_get_host(parsed));
  // The host string belongs to `parsed`, which is why it is released only after the call that
  // reads it.
  g_uri_unref(parsed);
  // The page loads again once this navigation has been refused, not inside its decision.
  retry_.disconnect();
  // The address is copied into the callback, because refused_ is cleared below, before the
  // callback runs.
  retry_ = Glib::signal_idle().connect([this, again = refused_.uri()] {
    load(again);
    return false;
  });
  refused_.forget();
}

// Follows a load through its stages. The engine sends started, committed and finished in that
// order; a failure is reported before finished, which is how load_failed_ can be read there.
void WebView::load_changed_cb(WebKitWebView* native, WebKitLoadEvent event, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  view->load_requested_ = false;
  view->refresh_state();
  switch (event) {
    case WEBKIT_LOAD_STARTED:
      view->load_failed_ = false;
      view->load_finished_ = false;
      view->started_uri_ = text_or_empty(webkit_web_view_get_uri(native));
      view->set_status(view->started_uri_);
      break;
    case WEBKIT_LOAD_COMMITTED: {
      // A committed page replaces the one shown, so refused_ is told of it and can keep the
      // refusal only as long as its error page is up.
      view->refused_.committed(text_or_empty(webkit_web_view_get_uri(native)));
      // The watch moves at the commit, not at the start: a load that fails or is stopped before
      // then leaves the old deck shown and still watched.
      if (auto file = local_deck_file(text_or_empty(webkit_web_view_get_uri(native)))) {
        view->deck_watch_.watch(*file);
      } else {
        view->deck_watch_.stop();
      }
      // The engine refuses addresses on the ports of other services (mail, FTP, port 1 ...)
      // without any error: the load simply ends on a blank page. Say so like any failed load.
      const bool web_address =
          view->started_uri_.starts_with("http://") || view->started_uri_.starts_with("https://");
      // A load that began at an http address on port 25 and commits "about:blank" is reported,
      // while one that asked for "about:blank" has that as started_uri_ and passes. Setting
      // load_failed_ also keeps the finished stage from emitting document_complete_.
      if (web_address && text_or_empty(webkit_web_view_get_uri(native)) == "about:blank") {
        view->load_failed_ = true;
        const LoadError failure{.uri = view->started_uri_,
                                .message = "the web engine does not load addresses on this port",
                                .kind = LoadFailure::policy};
        guarded([&] { view->load_error_.emit(failure); });
      }
      break;
    }
    case WEBKIT_LOAD_FINISHED: {
      view->set_status(kDoneStatus);
      view->load_finished_ = true;
      // Copied before the emission, since a listener of download_complete_ may start another load,
      // and the flag could then speak for that one.
      const bool failed = view->load_failed_;
      guarded([&] { view->download_complete_.emit(); });
      if (!failed) guarded([&] { view->document_complete_.emit(); });
      break;
    }
    default: break;
  }
}

// TRUE keeps the engine from showing its own error page, as load_error_ listeners explain the
// failure instead. load_failed_ is set even for the quiet cases, so a stopped load never counts as
// a complete document.
gboolean WebView::load_failed_cb(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                 gpointer self) {
  auto* view = static_cast<WebView*>(self);
  view->load_failed_ = true;
  view->load_requested_ = false;
  // A stopped load, and a page that turned into a download, need no explanation.
  const bool quiet =
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED) ||
      g_error_matches(error, WEBKIT_POLICY_ERROR,
                      WEBKIT_POLICY_ERROR_FRAME_LOAD_INTERRUPTED_BY_POLICY_CHANGE) ||
      g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_FILE_DOES_NOT_EXIST) ||
      g_error_matches(error, WEBKIT_PLUGIN_ERROR, WEBKIT_PLUGIN_ERROR_WILL_HANDLE_LOAD);
  if (quiet || !uri) return FALSE;
  const LoadError failure{
      .uri = uri, .message = error ? error->message : "", .kind = load_failure_of(error)};
  guarded([&] { view->load_error_.emit(failure); });
  return TRUE;
}

// The refusal must be recorded before the LoadError is built, because the continue address is made
// from it. Returning TRUE marks the error as handled; otherwise the engine would go on to emit
// "load-failed" and the failure would be reported a second time.
gboolean WebView::tls_error_cb(WebKitWebView*, gchar* uri, GTlsCertificate* certificate,
                               GTlsCertificateFlags errors, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  view->load_failed_ = true;
  view->load_requested_ = false;
  view->refused_.refuse(certificate, text_or_empty(uri));
  const LoadError failure{.uri = view->refused_.uri(),
                          .message = "TLS certificate error",
                          .kind = LoadFailure::certificate,
                          .certificate_problem = describe_certificate_errors(errors),
                          .continue_uri = view->refused_.continue_uri(kAcceptCertificateUri)};
  guarded([&] { view->load_error_.emit(failure); });
  return TRUE;
}

// No load event can be counted on after the process has ended, so load_requested_ is cleared here.
// The refusal is forgotten as well, since the error page it belonged to is gone.
void WebView::web_process_terminated_cb(WebKitWebView* native,
                                        WebKitWebProcessTerminationReason reason, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  view->load_requested_ = false;
  view->refused_.forget();
  const char* why = reason == WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT
                        ? "the web process used too much memory"
                    : reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API ? "the web process was ended"
                                                                     : "the web process crashed";
  LoadError failure{.uri = text_or_empty(webkit_web_view_get_uri(native)),
                    .message = why,
                    .kind = LoadFailure::web_process_ended};
  // The process may end before the view has any address; listeners still get one to show the
  // explanation for.
  if (failure.uri.empty()) failure.uri = "about:blank";
  // Goes before load_error_, so listeners find the view's state up to date when they react to the
  // failure.
  view->refresh_state();
  guarded([&] { view->load_error_.emit(failure); });
}

// GDK follows the second press of a double click with an extra double-press event; accepting plain
// presses only keeps that from counting as a third step. TRUE keeps the press from the engine,
// which could otherwise act on it too.
gboolean WebView::button_press_cb(GtkWidget*, GdkEventButton* event, gpointer self) {
  // Buttons 8 and 9 are the mouse's back and forward buttons.
  if (event->type != GDK_BUTTON_PRESS || (event->button != 8 && event->button != 9)) return FALSE;
  auto* view = static_cast<WebView*>(self);
  guarded([&] { view->history_button_.emit(event->button == 8); });
  return TRUE;
}

void WebView::found_cb(WebKitFindController*, guint count, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  guarded([&] { view->found_.emit(count); });
}

// A search without a match has a signal of its own, reported as a count of 0 so that listeners
// need only found_.
void WebView::not_found_cb(WebKitFindController*, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  guarded([&] { view->found_.emit(0); });
}

// The flags are bits and several can be set; the table's order is the order of the text. An
// expired certificate from an unknown issuer yields the first and the fourth phrase, joined by
// "；". Flags without an entry fall through to the general wording at the end.
std::string describe_certificate_errors(GTlsCertificateFlags errors) {
  static const struct {
    GTlsCertificateFlags flag;
    const char* words;
  } kProblems[] = {
      {G_TLS_CERTIFICATE_UNKNOWN_CA, "证书不是由受信任的机构签发的（例如自签名证书）"},
      {G_TLS_CERTIFICATE_BAD_IDENTITY, "证书上的名称与网站地址不符"},
      {G_TLS_CERTIFICATE_NOT_ACTIVATED, "证书尚未生效"},
      {G_TLS_CERTIFICATE_EXPIRED, "证书已过期"},
      {G_TLS_CERTIFICATE_REVOKED, "证书已被吊销"},
      {G_TLS_CERTIFICATE_INSECURE, "证书使用了不安全的算法"},
  };
  std::string text;
  for (const auto& problem : kProblems) {
    if (!(errors & problem.flag)) continue;
    if (!text.empty()) text += "；";
    text += problem.words;
  }
  return text.empty() ? "证书无效" : text;
}

void WebView::mouse_target_cb(WebKitWebView*, WebKitHitTestResult* hit, guint, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  const std::string link = webkit_hit_test_result_context_is_link(hit)
                               ? text_or_empty(webkit_hit_test_result_get_link_uri(hit))
                               : std::string();
  // The signal also comes for moves between elements that are no links. There both sides are
  // empty, so the load's status text stays until a link is entered; leaving that link then clears
  // the text.
  if (link == view->hovered_link_) return;
  view->hovered_link_ = link;
  view->set_status(link);
}

// Returning null refuses the window. The gesture is tested before the limit, so attempts by
// scripts alone do not use up what the user's clicks are allowed.
GtkWidget* WebView::create_cb(WebKitWebView*, WebKitNavigationAction* action, gpointer self) {
  auto* view = static_cast<WebView*>(self);
  // A page opens windows only when the user clicked or pressed a key, and only a few a second.
  if (!webkit_navigation_action_is_user_gesture(action)) return nullptr;
  if (!view->new_views_.allow(NewViewLimit::Clock::now())) return nullptr;
  WebView* created =
      guarded([&] { return view->new_view_.emit(); }, static_cast<WebView*>(nullptr));
  return created ? GTK_WIDGET(created->native()) : nullptr;
}

// An image inside a link fills both addresses, and plain page area leaves both empty. The signal
// is emitted in each case, and TRUE suppresses the engine's own menu.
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

// The dialog runs inside this call, which returns once the user has answered it.
void WebView::print(Gtk::Window& parent) {
  WebKitPrintOperation* operation = webkit_print_operation_new(view_);
  webkit_print_operation_run_dialog(operation, parent.gobj());
  g_object_unref(operation);
}

namespace {

// Ends a save_as_mhtml call and frees the callback allocated there. The error's text is dropped,
// since `done` learns only whether the file was written.
void saved_cb(GObject* view, GAsyncResult* result, gpointer data) {
  std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)>*>(data));
  GError* error = nullptr;
  const bool written = webkit_web_view_save_to_file_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error) g_error_free(error);
  guarded([&] { (*done)(written); });
}

}  // namespace

// Returns before the file is written. The callback moves to the heap to outlive this call, and
// saved_cb takes it over; the GFile reference can go at once because the save holds its own.
void WebView::save_as_mhtml(const std::filesystem::path& file,
                            std::function<void(bool written)> done) {
  GFile* target = g_file_new_for_path(file.c_str());
  webkit_web_view_save_to_file(view_, target, WEBKIT_SAVE_MODE_MHTML, nullptr, saved_cb,
                               new std::function<void(bool)>(std::move(done)));
  g_object_unref(target);
}

// The cast is needed because the GObject type check takes a non-const pointer; the widget is only
// inspected, never changed.
bool is_web_view_widget(const Gtk::Widget& widget) {
  return WEBKIT_IS_WEB_VIEW(const_cast<GtkWidget*>(widget.gobj()));
}

}  // namespace lanyou::web
