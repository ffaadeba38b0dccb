// One browser view: a thin adapter over a WebKitWebView with commands, a State value and signals.
// Start with the State struct and the signal list; web_view.cpp turns WebKit's GObject signals
// into them and emits only when something changed.
#pragma once

#include "web/deck_file_watch.h"
#include "web/device_screen.h"
#include "web/load_failure.h"
#include "web/new_view_limit.h"
#include "web/refused_certificate.h"
#include "web/web_address.h"

#include <gtkmm/widget.h>
#include <gtkmm/window.h>
#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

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
    // The engine's estimate of the load's progress, 0 to 1.
    double progress = 0;
    bool operator==(const State&) const = default;
  };

  // Why a page could not be loaded, when the view shows an explanation of its own making.
  struct LoadError {
    std::string uri{};
    std::string message{};
    // What went wrong, from the engine's error code; the message above is its own wording.
    LoadFailure kind = LoadFailure::other;
    // For an untrusted certificate: what is wrong with it, in words (empty otherwise), and the
    // address that the error page's "continue" link follows.
    std::string certificate_problem{};
    std::string continue_uri{};
  };

  // The continue addresses of certificate error pages begin with this, followed by a key that
  // only the page of the last refusal carries. Only the user's own click on that page's link
  // trusts the certificate, for its host until the program ends, and loads the page again; any
  // other navigation to such an address, by a script or from another page, changes nothing.
  static constexpr const char* kAcceptCertificateUri = "lanyou-res:///continue-despite-certificate";

  // The engine's hit test at the point of a right click: the link and the image under it, empty
  // when there is none. A link is found from any element inside it (bold text, an image).
  struct HitTest {
    std::string link_uri;
    std::string image_uri;
  };

  // A new view of `context` that sends `user_agent` in every request and lays converted pages
  // out to `screen` (device_screen.h); a screen of neither size leaves them as they are.
  WebView(WebContext& context, const std::string& user_agent, DeviceScreen screen = {});
  // A new view that a page of `related` asked for (a link with a target, a script opening a
  // window). It shares the related view's web process; its settings, user agent and screen are
  // its own.
  WebView(WebView& related, const std::string& user_agent, DeviceScreen screen = {});
  // Disconnects every handler and destroys the view. Never destroy a view from inside one of its
  // own signal handlers: WebKit may still be working on it further up the stack.
  ~WebView();
  WebView(const WebView&) = delete;
  WebView& operator=(const WebView&) = delete;

  Gtk::Widget& widget() { return *widget_; }
  WebKitWebView* native() const { return view_; }

  // GTK's print dialog over `parent` for the page shown; printing goes on from there.
  void print(Gtk::Window& parent);
  // Saves the page as WebKit saves it (MHTML: the page with what it shows) into `file`, then
  // tells `done` whether it was written.
  void save_as_mhtml(const std::filesystem::path& file, std::function<void(bool written)> done);

  // Navigation by address text, read as read_typed_address says; returns what the text was.
  // Only an address loads: blank text loads nothing but is no mistake, text that is no address
  // or too long an address loads nothing either.
  TypedAddress::Kind navigate(const std::string& text);
  // Loads `uri`; one longer than kMostAddressBytes is refused and nothing loads. A "file:"
  // address of a deck or a unit loads as its local-deck address (local_decks.h), converted as
  // over HTTP; so do links and dropped files that lead there.
  void load(const std::string& uri);
  // Each command is tried; one that cannot act (Back with no history) changes nothing.
  bool go_back();
  bool go_forward();
  void stop();
  void reload();
  void reload_bypassing_cache();
  // Shows `html` in place of the page at `uri`, as an error page does.
  void show_page_for(const std::string& uri, const std::string& html);

  // The page's zoom: 1 is the page's own size.
  double zoom() const;
  void set_zoom(double level);

  // Searches the page for `text` (letter case ignored, wrapping around), highlighting every
  // match; an empty text ends the search.
  void find(const std::string& text);
  void find_next();
  void find_previous();
  void end_find();

  const State& state() const { return state_; }
  std::string user_agent() const;

  // One entry of the tab's history.
  struct HistoryEntry {
    std::string uri;
    std::string title;
  };
  // The last `most` entries before the current one, the nearest last.
  std::vector<HistoryEntry> back_entries(unsigned most) const;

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
  // The page asks for a new window, in answer to the user's click or key (a page cannot open
  // windows by itself), and no more than NewViewLimit allows. Return a view created related to
  // this one, with no load of its own: the engine loads the requested page into it. nullptr
  // refuses.
  sigc::signal<WebView*()>& signal_new_view() { return new_view_; }
  // A right click in the page, with the click's event (valid during the emission only), at which
  // a menu pops up. The engine's own context menu is never shown.
  sigc::signal<void(const HitTest&, const GdkEvent*)>& signal_context_menu() {
    return context_menu_;
  }
  // A link was followed with the middle button or with Ctrl held: it opens in a new tab
  // instead of this one.
  sigc::signal<void(const std::string&)>& signal_open_in_new_tab() { return open_in_new_tab_; }
  // A telephone number (a tel: address, which the engine cannot open) was followed in answer to
  // the user's own click or key: the desktop's handler is to dial it. The page stays; a tel:
  // address a page follows by itself is dropped.
  sigc::signal<void(const std::string&)>& signal_open_on_desktop() { return open_on_desktop_; }
  // The mouse's back (true) or forward (false) button was pressed over the page.
  sigc::signal<void(bool)>& signal_history_button() { return history_button_; }
  // A load failed for a reason worth explaining to the user (not when it was stopped), or the
  // web process that showed the page ended.
  sigc::signal<void(const LoadError&)>& signal_load_error() { return load_error_; }
  // How many matches the last search found (0 when none).
  sigc::signal<void(unsigned)>& signal_found() { return found_; }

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
  static gboolean tls_error_cb(WebKitWebView* view, gchar* uri, GTlsCertificate* certificate,
                               GTlsCertificateFlags errors, gpointer self);
  static void web_process_terminated_cb(WebKitWebView* view,
                                        WebKitWebProcessTerminationReason reason, gpointer self);
  void accept_certificate(WebKitNavigationAction* action, const std::string& uri);
  static gboolean button_press_cb(GtkWidget* widget, GdkEventButton* event, gpointer self);
  static void found_cb(WebKitFindController* controller, guint count, gpointer self);
  static void not_found_cb(WebKitFindController* controller, gpointer self);
  bool decide_navigation(WebKitNavigationAction* action);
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
  // The certificate and page of the last certificate error, while its page is shown.
  RefusedCertificate refused_;
  NewViewLimit new_views_;
  // The address the current load started at, to tell a refused address from a real blank page.
  std::string started_uri_;
  sigc::connection retry_;
  // A navigation to a "file:" deck, refused so that its local-deck address loads instead.
  sigc::connection redirect_;
  // The file of the local deck shown: the view reloads it when it changes on disk.
  DeckFileWatch deck_watch_;
  std::string find_text_;

  sigc::signal<void(const State&)> state_changed_;
  sigc::signal<void(const std::string&)> before_navigate_;
  sigc::signal<void(const std::string&)> status_text_;
  sigc::signal<void()> download_complete_;
  sigc::signal<void()> document_complete_;
  sigc::signal<WebView*()> new_view_;
  sigc::signal<void(const HitTest&, const GdkEvent*)> context_menu_;
  sigc::signal<void(const std::string&)> open_in_new_tab_;
  sigc::signal<void(const std::string&)> open_on_desktop_;
  sigc::signal<void(bool)> history_button_;
  sigc::signal<void(const LoadError&)> load_error_;
  sigc::signal<void(unsigned)> found_;
};

// The problems of a certificate, in words, joined by "；".
std::string describe_certificate_errors(GTlsCertificateFlags errors);

// Whether `widget` is a web view: a drag that starts there is its page's own.
bool is_web_view_widget(const Gtk::Widget& widget);

}  // namespace lanyou::web
