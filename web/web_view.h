// One browser view: a thin adapter over a WebKitWebView with commands, a State value and signals.
// Start with the State struct and the signal list; web_view.cpp turns WebKit's GObject signals
// into them and emits only when something changed.
#pragma once

#include <gtkmm/widget.h>
#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <optional>
#include <string>

namespace lanyou::web {

class WebContext;

class WebView {
 public:
  // What the view reports about its page. The URI may still be the previous page's until a new
  // load has been committed.
  struct State {
    std::string uri;
    std::string title;
    bool loading = false;
    bool can_go_back = false;
    bool can_go_forward = false;
    bool operator==(const State&) const = default;
  };

  // The engine's hit test at the point of a right click: the link and the image under it, empty
  // when there is none. A link is found from any element inside it (bold text, an image).
  struct HitTest {
    std::string link_uri;
    std::string image_uri;
  };

  // A new view of `context` that sends `user_agent` in every request.
  WebView(WebContext& context, const std::string& user_agent);
  // A new view that a page of `related` asked for (a link with a target, a script opening a
  // window). It shares the related view's web process; its settings and user agent are its own.
  WebView(WebView& related, const std::string& user_agent);
  // Disconnects every handler and destroys the view. Never destroy a view from inside one of its
  // own signal handlers: WebKit may still be working on it further up the stack.
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  Gtk::Widget& widget() { return *widget_; }
  WebKitWebView* native() const { return view_; }

  // Navigation by address text. Blank text (only spaces and control characters) loads nothing;
  // the path of an existing folder loads as a "file:///" address; text without a scheme gets
  // "http://" as the engine's own address fix-up; anything else loads unchanged.
  void navigate(const std::string& text);
  void load(const std::string& uri);
  // Each command is tried; one that cannot act (Back with no history) changes nothing.
  bool go_back();
  bool go_forward();
  void stop();
  void reload();

  const State& state() const { return state_; }
  std::string user_agent() const;

  // Runs `script` in the page and hands its value as text to `done`, or nothing on failure.
  // `done` is never called after the view has been destroyed.
  void evaluate_javascript(const std::string& script,
                           std::function<void(std::optional<std::string>)> done);

  // Any value of State changed.
  sigc::signal<void(const State&)>& signal_state_changed() { return state_changed_; }
  // A navigation is about to start, in the page or in one of its frames.
  sigc::signal<void(const std::string&)>& signal_before_navigate() { return before_navigate_; }
  // The text for the status bar: the hovered link, or the stage of the load.
  sigc::signal<void(const std::string&)>& signal_status_text() { return status_text_; }
  // A load ended, successfully or not.
  sigc::signal<void()>& signal_download_complete() { return download_complete_; }
  // A load ended with its document in place (again when its title arrives after the end).
  sigc::signal<void()>& signal_document_complete() { return document_complete_; }
  // The page asks for a new window. Return a view created related to this one (it then loads
  // the requested page), or nullptr to refuse.
  sigc::signal<WebView*()>& signal_new_view() { return new_view_; }
  // A right click in the page, with the click's event (valid during the emission only), at which
  // a menu pops up. The engine's own context menu is never shown.
  sigc::signal<void(const HitTest&, const GdkEvent*)>& signal_context_menu() { return context_menu_; }

 private:
  void adopt(WebKitWebView* view);
  void refresh_state();
  void set_status(const std::string& text);

  static void notify_cb(GObject* object, GParamSpec* property, gpointer self);
  static void title_cb(GObject* object, GParamSpec* property, gpointer self);
  static void history_changed_cb(WebKitBackForwardList* list, WebKitBackForwardListItem* added,
                                 gpointer removed, gpointer self);
  static gboolean decide_policy_cb(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static void load_changed_cb(WebKitWebView* view, WebKitLoadEvent event, gpointer self);
  static gboolean load_failed_cb(WebKitWebView* view, WebKitLoadEvent event, gchar* uri,
                                 GError* error, gpointer self);
  static void mouse_target_cb(WebKitWebView* view, WebKitHitTestResult* hit, guint modifiers,
                              gpointer self);
  static GtkWidget* create_cb(WebKitWebView* view, WebKitNavigationAction* action, gpointer self);
  static gboolean context_menu_cb(WebKitWebView* view, WebKitContextMenu* menu, GdkEvent* event,
                                  WebKitHitTestResult* hit, gpointer self);

  WebKitWebView* view_ = nullptr;
  Gtk::Widget* widget_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  State state_;
  std::string status_;
  std::string hovered_link_;
  bool load_failed_ = false;
  bool load_finished_ = false;
  // A load was asked for and the engine has not reported on it yet.
  bool load_requested_ = false;

  sigc::signal<void(const State&)> state_changed_;
  sigc::signal<void(const std::string&)> before_navigate_;
  sigc::signal<void(const std::string&)> status_text_;
  sigc::signal<void()> download_complete_;
  sigc::signal<void()> document_complete_;
  sigc::signal<WebView*()> new_view_;
  sigc::signal<void(const HitTest&, const GdkEvent*)> context_menu_;
};

}  // namespace lanyou::web
