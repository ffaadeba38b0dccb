// TForm1: the browser's main window with its panel, tab strip, status bar, menus and handlers.
// Start with the constructor in fmMain.cpp; the commands (actions and their keys) are in
// fmMain_actions.cpp, tabs in fmMain_tabs.cpp, navigation and page events in
// fmMain_navigation.cpp, start-up, shutdown and the watchdog in fmMain_startup.cpp.
#pragma once

#include "filter/filter_proxy.h"
#include "web/web_context.h"
#include "service/watchdog.h"
#include "dialogs/updateinfo.h"
#include "web/web_downloads.h"
#include "web/web_view.h"
#include "shell/browser_tab.h"
#include "shell/encoding_menu.h"
#include "shell/find_bar.h"
#include "shell/profile_keeper.h"
#include "shell/push_alerts.h"
#include "shell/preview_window.h"
#include "shell/tools_menu.h"
#include "shell/startup_options.h"

#include <gtkmm/box.h>
#include <gtkmm/button.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/fixed.h>
#include <gtkmm/label.h>
#include <gtkmm/menu.h>
#include <gtkmm/menubar.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/notebook.h>
#include <gtkmm/overlay.h>
#include <gtkmm/progressbar.h>
#include <gtkmm/window.h>
#include <giomm/simpleactiongroup.h>

#include <list>
#include <memory>
#include <string>
#include <thread>
#include <variant>
#include <vector>

namespace lanyou::shell {

namespace window_tests {
class WindowProbe;
}

// The browser's command-state reports, numbered as the browser control numbers them.
enum CommandStateChange : int {
  CSC_UPDATECOMMANDS = -1,
  CSC_NAVIGATEFORWARD = 1,
  CSC_NAVIGATEBACK = 2,
};

class TForm1 : public Gtk::Window {
 public:
  // The caption, which never changes while the program runs.
  static std::string Caption();

  explicit TForm1(StartupOptions options);
  ~TForm1() override;

  // Runs the window's command `detailed_name` ("win.new-tab", "win.select-tab(2)"), as its menu
  // item, button or key does; false when there is no such command or it is disabled now.
  bool activate_action(const std::string& detailed_name);
  // Every command's detailed action name with the keys that run it (fmMain_actions.cpp).
  struct Accelerators {
    const char* action;
    std::vector<const char*> keys;
  };
  static const std::vector<Accelerators>& accelerator_table();

  // The tab set.
  void OpenTab(const std::string& address);
  int page_count() const;
  int active_index() const;
  TTabSheetEx* page_at(int index) const;
  TTabSheetEx* active_page() const;

  // Another start of the program handed over `url` (empty: none): it opens in a new tab, the
  // home page when none was given, and the window comes to the front.
  void open_from_another_instance(const std::string& url);

  ProfileKeeper& keeper() { return *keeper_; }
  ToolsMenu& tools() { return *tools_; }
  EncodingMenu& encoding() { return *encoding_; }
  web::WebContext& web_context() { return *web_context_; }
  // The filtering proxy that every view's requests go through, once start-up has started it.
  filter::FilterProxy* filter_proxy() { return filter_.get(); }
  // The listener for pushed messages, when the settings file's PushListen names where it listens.
  wsp::PushListener* push_listener() { return push_.get(); }
  const StartupOptions& options() const { return options_; }
  // The device preview window, once it has been opened.
  PreviewWindow* preview() { return preview_.get(); }

 private:
  // The tests' narrow view of the widgets and event handlers below.
  friend class window_tests::WindowProbe;
  // One command: its action's name (without "win.") and the handler it runs, taking the
  // action's parameter when it has one.
  struct Action {
    const char* name;
    std::variant<void (TForm1::*)(), void (TForm1::*)(int), void (TForm1::*)(const std::string&)> handler;
  };
  static const std::vector<Action>& action_table();

  // Window events.
  void FormShow();
  void FormClose();
  void N5Click();

  // The tab set and its commands.
  void SyncWithActiveTab();
  void newtabset();
  void N6Click();
  void newtabClick();
  void N1Click();
  void PageControl1Change();
  void PageControl1MouseDown(GdkEventButton* event);

  // Navigation commands.
  void IEAddress1KeyDown(GdkEventKey* event);
  void btnBackClick();
  void N10Click();
  void btnGoClick();
  void N18Click();
  void BtnStopClick();
  void BtnRefreshClick();
  void N13Click();
  void N14Click();
  void N15Click();
  void N16Click();
  void N17Click();

  // Events of every tab's browser; `Sender` is the page whose browser raised it.
  void ewbBeforeNavigate2(TTabSheetEx& Sender, const std::string& URL);
  void ewbCommandStateChange(TTabSheetEx& Sender, int Command, bool Enable);
  web::WebView* ewbNewWindow2(TTabSheetEx& Sender);
  void ewbStatusTextChange(TTabSheetEx& Sender, const std::string& Text);
  void ewbDownloadComplete(TTabSheetEx& Sender);
  void ewbDocumentComplete(TTabSheetEx& Sender);

  // The page menu's link and source commands, and the dialogs of the main menu.
  void N2Click();
  void N3Click();
  void N11Click();
  void UA1Click();
  void N9Click();
  // The link (or else the image) under the point where the page menu last opened.
  std::string gethref() const;

  // The watchdog tick.
  bool netchkTimer();

  // The commands of desktop browsers' keys (fmMain_commands.cpp).
  void new_tab_with_address_focus();
  void focus_address();
  void reload_bypassing_cache();
  void stop_or_close_find();
  void select_tab(int index);
  void select_last_tab();
  void select_next_tab();
  void select_previous_tab();
  void open_find_bar();
  void zoom_in();
  void zoom_out();
  void zoom_reset();
  // The deck inspector of the tab in front (fmMain_inspector.cpp), and the last exchange of the
  // deck at `url`, over HTTP or read from disk.
  void open_inspector();
  std::optional<filter::WmlExchange> deck_exchange(const std::string& url) const;
  // Bookmarks and history (the "书签" menu), downloads, cookies, printing, saving, the WAP
  // gateway and the push inbox (the "工具" menu), and the page menu's encodings.
  void bookmark_active_page();
  void show_bookmarks();
  void show_history();
  void show_downloads();
  void show_cookies();
  void print_page();
  void save_page();
  // "WAP 网关…": asks for the gateway setting, writes it to the settings file and has the filter
  // fetch through the gateway (or no longer) from the next request on.
  void edit_wap_gateway();
  void show_push_inbox();
  void show_gateway_traffic();
  void choose_encoding(const std::string& charset);
  // "设备预览" (the page menu, Ctrl+Shift+P): the active page in every preset side by side.
  void show_preview();

  // The commands as actions of the window, and the keys that run them (fmMain_actions.cpp).
  void install_actions();
  bool run_accelerator(const GdkEventKey& event);
  void set_action_enabled(const char* name, bool enabled);

  void build_panel();
  void build_menus();
  void build_tab_pop();
  void accept_dropped_files();
  void wire_browser(TTabSheetEx& sheet);
  TTabSheetEx& open_tab(const std::string& address, web::WebView* related);
  void close_page(int index, bool destroy_browser_first);
  void activate_page(int index);
  int tab_index_at(double x_root, double y_root) const;
  // The window shows `sheet` (the active page, or none): it leaves the page it showed, keeping
  // what the user left there, takes what `sheet` keeps once and listens to it from then on.
  void show_tab(TTabSheetEx* sheet);
  void leave_shown_tab();
  void run_startup_sequence();
  void start_filter();
  // Decks opened from disk are converted by the filter's own cycle, in the web context.
  void serve_local_decks();
  void apply_site_routing(const std::string& url);
  void remember_typed_address(const std::string& text);
  void show_active_address();
  // Writes `uri` (the address of `sheet`, the active page) into the address box, unless the
  // user is editing the box for that page; about:blank shows as an empty box.
  void show_address(const TTabSheetEx& sheet, const std::string& uri);
  bool editing_address(const TTabSheetEx& sheet) const;
  void show_progress(const TTabSheetEx& sheet);
  void show_load_error(TTabSheetEx& sheet, const web::WebView::LoadError& error);
  void build_status_row();
  void wire_downloads();
  void remember_tabs();
  void go_to_typed_address();
  void restore_last_session();
  void start_push_listener();

  // Components, named as the window designer names them.
  Gtk::Box Root;
  Gtk::MenuBar MainMenu1;
  Gtk::Overlay ClientArea;
  Gtk::Box ClientColumn;
  Gtk::Fixed Panel1;
  Gtk::ComboBoxText IEAddress1;
  Gtk::Button BtnBack;
  Gtk::Button BtnGo;
  Gtk::Button BtnStop;
  Gtk::Button BtnRefresh;
  Gtk::Notebook PageControl1;
  Gtk::Label StatusBar1;
  // Beside the status text: the active page's load progress, after a download a button that
  // opens the download folder, and while the settings file cannot be used a note saying so.
  Gtk::Box StatusRow;
  Gtk::ProgressBar LoadProgress;
  Gtk::Button OpenDownloads;
  Gtk::Label SettingsUnsaved;
  Gtk::Label PlacesNotice;
  FindBar FindBar1;
  Gtk::Button newtab;
  Gtk::Menu tab_pop;
  Gtk::MenuItem N2, N10, N18, N1, N3, N11;
  Gtk::MenuItem MenuBrowser, MenuSettings, MenuLanyou, MenuHelp;
  Gtk::Menu MenuBrowserItems, MenuSettingsItems, MenuLanyouItems, MenuHelpItems;
  Gtk::MenuItem N6, N5, UA1, N13, N14, N15, N16, N9, N17;
  // The source that the page source window shows; replaced by each use of N11Click.
  std::string PageSourceText;
  // The page that OpenTab created last; it may have been closed since (then it is no live page).
  TTabSheetEx* LastOpenedTab = nullptr;

  StartupOptions options_;
  Glib::RefPtr<Gio::SimpleActionGroup> actions_;
  std::unique_ptr<web::WebContext> web_context_;
  std::unique_ptr<web::Downloads> downloads_;
  std::unique_ptr<filter::FilterProxy> filter_;
  // Before the listener, whose thread tells it of each message, so it outlives that thread.
  std::unique_ptr<PushAlerts> push_alerts_;
  // The decks read from disk, for the deck inspector; shared with the reader's worker threads.
  std::shared_ptr<filter::WmlExchanges> local_exchanges_ = std::make_shared<filter::WmlExchanges>();
  std::unique_ptr<wsp::PushListener> push_;
  std::unique_ptr<service::Watchdog> watchdog_;
  std::unique_ptr<dialogs::UpdatePrompter> update_prompter_;
  std::unique_ptr<ProfileKeeper> keeper_;
  std::unique_ptr<ToolsMenu> tools_;
  std::unique_ptr<EncodingMenu> encoding_;
  std::unique_ptr<PreviewWindow> preview_;
  std::list<std::unique_ptr<TTabSheetEx>> sheets_;
  web::WebView::HitTest popup_hit_;
  std::vector<std::string> typed_addresses_;
  // What the window last wrote into the address box, and for which page: the box differs from
  // it, while it has the focus, only because the user typed.
  std::string written_address_;
  const TTabSheetEx* written_for_ = nullptr;
  // The page the window shows and listens to, and its connections to that page.
  TTabSheetEx* shown_ = nullptr;
  std::vector<sigc::connection> shown_wiring_;
  std::string AppVersion;
  bool shown_once_ = false;
  bool changing_page_ = false;
  sigc::connection netchk_;
  // Writes the first heartbeat and launches the companion service; joined when the window goes.
  std::jthread companion_launch_;
};

}  // namespace lanyou::shell
