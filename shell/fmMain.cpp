// The main window's construction: its layout, menus, page menu and the actions they name.
// Start with the constructor; every command is an action of the window (fmMain_actions.cpp)
// whose handler is a TForm1 method named by component and event, in the fmMain_*.cpp files.
#include "shell/fmMain.h"

#include "lanyou/build_settings.h"
#include "runtime/runtime_elements.h"
#include "shell/menu_items.h"

#include <glibmm/main.h>
#include <glibmm/miscutils.h>
#include <gtkmm/menushell.h>

namespace lanyou::shell {
namespace {

// Client area and control geometry, in pixels.
constexpr int kClientWidth = 621;
constexpr int kClientHeight = 699;
constexpr int kPanelHeight = 73;
constexpr int kPageControlHeight = 607;
constexpr int kStatusBarHeight = 19;

void place_button(Gtk::Fixed& panel, Gtk::Button& button, const char* text, int x) {
  button.set_label(text);
  button.set_size_request(57, 22);
  panel.put(button, x, 40);
}

void add_item(Gtk::Menu& menu, Gtk::MenuItem& item, const char* caption, const char* action) {
  item.set_label(caption);
  bind_action(item, action);
  menu.append(item);
}

}  // namespace

std::string TForm1::Caption() {
  return std::string("岚柚浏览器  可以上WAP的浏览器  powerd by ") + build_settings::kMakerDomain + " Beta 1.0.1";
}

TForm1::TForm1(StartupOptions options)
    : Root(Gtk::ORIENTATION_VERTICAL),
      ClientColumn(Gtk::ORIENTATION_VERTICAL),
      IEAddress1(true),
      options_(std::move(options)) {
  set_title(Caption());
  set_resizable(false);
  set_position(Gtk::WIN_POS_CENTER);
  set_name("Form1");
  // The commands come first: every menu item and button below names the action it runs.
  install_actions();

  web::WebContext::Options web;
  web.ephemeral = options_.ephemeral_web_data;
  web.data_dir = Glib::get_user_data_dir() + "/lanyou";
  web.cache_dir = Glib::get_user_cache_dir() + "/lanyou/web";
  web.resource_dir = options_.resource_dir;
  // Converted pages load the WML runtime's scripts from the resource scheme (see start_filter).
  for (const auto& script : runtime::script_resources()) {
    web.built_in_resources.push_back({script.path, script.text});
    web.cache_generation += script.path + "\n";
  }
  web_context_ = std::make_unique<web::WebContext>(web);
  serve_local_decks();
  downloads_ = std::make_unique<web::Downloads>(web_context_->get());
  keeper_ = std::make_unique<ProfileKeeper>(
      *this, options_.places_file.empty() ? profile::temporary_places() : profile::prepare_places(options_.places_file),
      [this](const std::string& url) { OpenTab(url); }, [this](const std::string& text) { StatusBar1.set_text(text); });

  tools_ = std::make_unique<ToolsMenu>(
      *this, *web_context_, *downloads_,
      ToolsMenu::Hooks{
          .active_view = [this]() -> web::WebView* { return active_page() ? active_page()->Browser.get() : nullptr; },
          .deck_as_received = [this](const std::string& url) -> std::optional<filter::ReceivedDeck> {
            return filter_ ? filter_->deck_as_received(url) : std::nullopt;
          },
          .tell = [this](const std::string& text) { StatusBar1.set_text(text); },
          .push_listener = [this] { return push_.get(); },
          .open_in_new_tab = [this](const std::string& url) { OpenTab(url); },
          .gateway_trace = [this]() -> wsp::PduTrace* { return filter_ ? &filter_->gateway_trace() : nullptr; },
      });

  build_menus();
  // What the browser keeps for the user, then its tools, follow the window's own menus.
  MainMenu1.append(keeper_->menu());
  MainMenu1.append(tools_->menu());
  build_panel();
  build_tab_pop();
  accept_dropped_files();

  PageControl1.set_name("PageControl1");
  PageControl1.set_scrollable(true);
  PageControl1.set_show_border(false);
  PageControl1.set_size_request(kClientWidth, kPageControlHeight);
  PageControl1.signal_switch_page().connect([this](Gtk::Widget*, guint) {
    if (!changing_page_) PageControl1Change();
  });
  PageControl1.signal_button_press_event().connect(
      [this](GdkEventButton* event) {
        PageControl1MouseDown(event);
        return false;
      },
      false);

  build_status_row();

  ClientColumn.set_size_request(kClientWidth, kClientHeight);
  ClientColumn.pack_start(Panel1, Gtk::PACK_SHRINK);
  ClientColumn.pack_start(PageControl1, Gtk::PACK_EXPAND_WIDGET);
  ClientColumn.pack_start(StatusRow, Gtk::PACK_SHRINK);

  // The "+" button floats over the tab strip; newtabset moves it behind the last tab.
  newtab.set_name("newtab");
  newtab.set_label("+");
  newtab.set_size_request(20, 20);
  newtab.set_halign(Gtk::ALIGN_START);
  newtab.set_valign(Gtk::ALIGN_START);
  newtab.set_margin_start(0);
  newtab.set_margin_top(40);
  bind_action(newtab, "win.new-tab-button");

  ClientArea.add(ClientColumn);
  ClientArea.add_overlay(newtab);
  // The find bar floats over the bottom of the page area, just above the status bar.
  FindBar1.set_margin_bottom(kStatusBarHeight);
  ClientArea.add_overlay(FindBar1);
  Root.pack_start(MainMenu1, Gtk::PACK_SHRINK);
  Root.pack_start(ClientArea, Gtk::PACK_EXPAND_WIDGET);
  add(Root);
  Root.show_all();

  wire_downloads();

  // The start-up sequence runs just before the window maps, as a form's show event does: the
  // first tab's view then starts its page before it is realized and drawn with the window,
  // and nothing is drawn twice.
  signal_show().connect([this] { FormShow(); }, false);
  signal_delete_event().connect([this](GdkEventAny*) {
    FormClose();
    return true;
  });
  // The watchdog runs from the window's creation; its first tick comes one period later.
  watchdog_ = std::make_unique<service::Watchdog>(options_.watchdog);
  netchk_ = Glib::signal_timeout().connect([this] { return netchkTimer(); },
                                           static_cast<unsigned>(options_.netchk_interval.count()));
}

TForm1::~TForm1() {
  netchk_.disconnect();
  // Writes what is queued; pages that go now tell it nothing more.
  encoding_.reset();
  keeper_.reset();
  tools_.reset();
  watchdog_.reset();
  FindBar1.close();
  leave_shown_tab();
  // Pages go before the web context that their browsers belong to. Taking them out of the tab
  // strip is no change of the user's, so no synchronisation runs on the way.
  changing_page_ = true;
  while (PageControl1.get_n_pages() > 0) PageControl1.remove_page(0);
  sheets_.clear();
  preview_.reset();
  filter_.reset();
}

void TForm1::build_status_row() {
  StatusRow.set_name("StatusRow");
  StatusRow.set_size_request(kClientWidth, kStatusBarHeight);
  StatusBar1.set_name("StatusBar1");
  StatusBar1.set_xalign(0.0f);
  StatusBar1.set_ellipsize(Pango::ELLIPSIZE_END);
  LoadProgress.set_name("LoadProgress");
  LoadProgress.set_size_request(90, -1);
  LoadProgress.set_valign(Gtk::ALIGN_CENTER);
  LoadProgress.set_margin_end(4);
  LoadProgress.set_no_show_all(true);
  OpenDownloads.set_name("OpenDownloads");
  OpenDownloads.set_label("打开下载文件夹");
  OpenDownloads.set_relief(Gtk::RELIEF_NONE);
  OpenDownloads.set_focus_on_click(false);
  OpenDownloads.set_no_show_all(true);
  SettingsUnsaved.set_name("SettingsUnsaved");
  SettingsUnsaved.set_text("设置不会保存");
  SettingsUnsaved.set_margin_end(4);
  SettingsUnsaved.set_no_show_all(true);
  // A lasting note when the places database could not be used as it was; its reason in the
  // tooltip (page loads overwrite the status text).
  PlacesNotice.set_name("PlacesNotice");
  PlacesNotice.set_margin_end(4);
  PlacesNotice.set_no_show_all(true);
  if (!keeper_->notice().empty()) {
    PlacesNotice.set_text(keeper_->kept_for_this_run_only() ? "书签和历史不会保存" : "书签和历史已重建");
    PlacesNotice.set_tooltip_text(keeper_->notice());
    PlacesNotice.show();
  }
  StatusRow.pack_start(StatusBar1, Gtk::PACK_EXPAND_WIDGET);
  StatusRow.pack_end(PlacesNotice, Gtk::PACK_SHRINK);
  StatusRow.pack_end(SettingsUnsaved, Gtk::PACK_SHRINK);
  StatusRow.pack_end(OpenDownloads, Gtk::PACK_SHRINK);
  StatusRow.pack_end(LoadProgress, Gtk::PACK_SHRINK);
}

void TForm1::build_panel() {
  Panel1.set_name("Panel1");
  Panel1.set_size_request(kClientWidth, kPanelHeight);
  IEAddress1.set_name("IEAddress1");
  IEAddress1.set_size_request(473, 22);
  IEAddress1.get_entry()->set_text("");
  IEAddress1.get_entry()->signal_key_press_event().connect(
      [this](GdkEventKey* event) {
        IEAddress1KeyDown(event);
        return false;  // the box's own handling of the key follows
      },
      false);
  Panel1.put(IEAddress1, 8, 7);
  keeper_->complete_in(*IEAddress1.get_entry(), [this](const std::string&) { go_to_typed_address(); });

  place_button(Panel1, BtnBack, "返回", 8);
  place_button(Panel1, BtnGo, "前进", 72);
  place_button(Panel1, BtnStop, "停止", 136);
  place_button(Panel1, BtnRefresh, "刷新", 200);
  BtnBack.set_name("BtnBack");
  BtnGo.set_name("BtnGo");
  BtnStop.set_name("BtnStop");
  BtnRefresh.set_name("BtnRefresh");
  // Each button is as usable as its action (install_actions, SyncWithActiveTab).
  bind_action(BtnBack, "win.go-back");
  bind_action(BtnGo, "win.go-forward");
  bind_action(BtnStop, "win.stop");
  bind_action(BtnRefresh, "win.reload");

  // Keyboard focus: address box, Back, Forward, Refresh, then Stop.
  std::vector<Gtk::Widget*> chain = {&IEAddress1, &BtnBack, &BtnGo, &BtnRefresh, &BtnStop};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  Panel1.set_focus_chain(chain);
  G_GNUC_END_IGNORE_DEPRECATIONS
}

void TForm1::build_menus() {
  MainMenu1.set_name("MainMenu1");
  const struct {
    Gtk::MenuItem& menu;
    Gtk::Menu& items;
    const char* caption;
  } menus[] = {
      {MenuBrowser, MenuBrowserItems, "浏览器"},
      {MenuSettings, MenuSettingsItems, "设置"},
      {MenuLanyou, MenuLanyouItems, "岚柚"},
      {MenuHelp, MenuHelpItems, "帮助"},
  };
  for (const auto& entry : menus) {
    entry.menu.set_label(entry.caption);
    entry.menu.set_submenu(entry.items);
    MainMenu1.append(entry.menu);
  }

  const struct {
    Gtk::Menu& menu;
    Gtk::MenuItem& item;
    const char* caption;
    const char* action;
  } items[] = {
      {MenuBrowserItems, N6, "打开新标签", "win.new-tab"},
      {MenuBrowserItems, N5, "退出", "win.quit"},
      {MenuSettingsItems, UA1, "参数设置", "win.settings"},
      {MenuLanyouItems, N13, "访问主站", "win.visit-main-site"},
      {MenuLanyouItems, N14, "访问社区", "win.visit-forum"},
      {MenuLanyouItems, N15, "访问家园", "win.visit-homestead"},
      {MenuLanyouItems, N16, "访问书签", "win.visit-bookmarks-site"},
      {MenuHelpItems, N9, "关于岚柚浏览器", "win.about"},
      {MenuHelpItems, N17, "意见反馈", "win.feedback"},
  };
  for (const auto& entry : items) add_item(entry.menu, entry.item, entry.caption, entry.action);
}

void TForm1::build_tab_pop() {
  tab_pop.set_name("tab_pop");
  const struct {
    Gtk::MenuItem& item;
    const char* caption;
    const char* action;
  } items[] = {
      {N2, "新标签打开", "win.open-link-in-new-tab"},
      {N10, "返回", "win.page-back"},
      {N18, "前进", "win.page-forward"},
      {N1, "关闭标签", "win.close-tab"},
      {N3, "复制链接地址", "win.copy-link"},
      {N11, "查看网页源码", "win.view-source"},
  };
  for (const auto& entry : items) add_item(tab_pop, entry.item, entry.caption, entry.action);
  // After the six: the charset of the site's pages that name none.
  encoding_ = std::make_unique<EncodingMenu>(
      *keeper_,
      EncodingMenu::Hooks{
          .active_url = [this] { return active_page() ? active_page()->Browser->state().uri : std::string(); },
          .site_charsets = [this]() -> filter::SiteCharsets* { return filter_ ? &filter_->site_charsets() : nullptr; },
          .reload = [this] { BtnRefreshClick(); },
      });
  tab_pop.append(encoding_->item());
  add_item(tab_pop, *Gtk::make_managed<Gtk::MenuItem>(), "设备预览", "win.device-preview");
  tab_pop.attach_to_widget(*this);
  tab_pop.show_all();
}

}  // namespace lanyou::shell
