// TForm1: the browser's main window with its panel, tab strip, status bar, menus and handlers.
// Start with the constructor in fmMain.cpp; tabs are in fmMain_tabs.cpp, navigation and page
// events in fmMain_navigation.cpp, start-up, shutdown and the watchdog in fmMain_startup.cpp.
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

#include <list>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace lanyou::shell {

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

  // The tab set.
  void OpenTab(const std::string& address);
  void SyncWithActiveTab();
  void newtabset();
  int page_count() const;
  int active_index() const;
  TTabSheetEx* page_at(int index) const;
  TTabSheetEx* active_page() const;
  // The page that OpenTab created last; it may have been closed since (then it is no live page).
  TTabSheetEx* LastOpenedTab = nullptr;

  // Window events.
  void FormShow();
  void FormClose();
  void N5Click();

  // Tab strip commands.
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
  // The source that the page source window shows; replaced by each use of N11Click.
  std::string PageSourceText;

  // The watchdog tick.
  bool netchkTimer();

  // Another start of the program handed over `url` (empty: none): it opens in a new tab, the
  // home page when none was given, and the window comes to the front.
  void open_from_another_instance(const std::string& url);

  // The keyboard and mouse habits of desktop browsers (fmMain_keys.cpp). Each returns whether
  // it used the key.
  bool handle_shortcut(const GdkEventKey& event);
  void new_tab_with_address_focus();
  void focus_address();
  void reload_bypassing_cache();
  void stop_or_close_find();
  void select_tab(int index);
  void select_next_tab(int step);
  void open_find_bar();
  void zoom_in();
  void zoom_out();
  void zoom_reset();
  // Bookmarks and history (the "书签" menu and its keys).
  void bookmark_active_page();
  void show_bookmarks();
  void show_history();
  ProfileKeeper& keeper() { return *keeper_; }
  // Downloads, cookies, printing and saving (the "工具" menu and its keys).
  void show_downloads();
  void print_page();
  void save_page();
  // "WAP 网关…": asks for the gateway setting, writes it to the settings file and has the filter
  // fetch through the gateway (or no longer) from the next request on.
  void edit_wap_gateway();
  // "设备预览" (the page menu, Ctrl+Shift+P): the active page in every preset side by side.
  void show_preview();
  // The preview window, once it has been opened.
  PreviewWindow* preview() { return preview_.get(); }
  // The listener for pushed messages, when the settings file's PushListen names where it listens.
  wsp::PushListener* push_listener() { return push_.get(); }
  ToolsMenu& tools() { return *tools_; }
  EncodingMenu& encoding() { return *encoding_; }

  web::WebContext& web_context() { return *web_context_; }
  // The filtering proxy that every view's requests go through, once start-up has started it.
  filter::FilterProxy* filter_proxy() { return filter_.get(); }
  const StartupOptions& options() const { return options_; }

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

 private:
  void build_panel();
  void build_menus();
  void build_tab_pop();
  void add_preview_item();
  void accept_dropped_files();
  void wire_browser(TTabSheetEx& sheet);
  TTabSheetEx& open_tab(const std::string& address, web::WebView* related);
  void close_page(int index, bool destroy_browser_first);
  void activate_page(int index);
  int tab_index_at(double x_root, double y_root) const;
  void retire(TTabSheetEx* sheet);
  bool drop_retired();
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

  StartupOptions options_;
  std::unique_ptr<web::WebContext> web_context_;
  std::unique_ptr<web::Downloads> downloads_;
  std::unique_ptr<filter::FilterProxy> filter_;
  std::unique_ptr<wsp::PushListener> push_;
  std::unique_ptr<service::Watchdog> watchdog_;
  std::unique_ptr<dialogs::UpdatePrompter> update_prompter_;
  std::unique_ptr<ProfileKeeper> keeper_;
  std::unique_ptr<ToolsMenu> tools_;
  std::unique_ptr<EncodingMenu> encoding_;
  std::unique_ptr<PreviewWindow> preview_;
  std::list<std::unique_ptr<TTabSheetEx>> sheets_;
  // Closed pages wait here until no handler of theirs can be running any more.
  std::vector<std::unique_ptr<TTabSheetEx>> retired_;
  web::WebView::HitTest popup_hit_;
  std::vector<std::string> typed_addresses_;
  // What the window last wrote into the address box, and for which page: the box differs from
  // it, while it has the focus, only because the user typed.
  std::string written_address_;
  const TTabSheetEx* written_for_ = nullptr;
  std::string AppVersion;
  bool shown_once_ = false;
  bool changing_page_ = false;
  int sync_depth_ = 0;
  sigc::connection netchk_;
  sigc::connection drop_retired_;
  // Writes the first heartbeat and launches the companion service; joined when the window goes.
  std::jthread companion_launch_;
};

}  // namespace lanyou::shell
