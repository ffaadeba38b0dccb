// The "工具" menu, which follows the "书签" menu: the downloads list, the sites that hold cookies,
// printing and saving the page, the WAP gateway setting, its traffic and the push inbox. Its items
// run the window's actions, whose handlers call these methods (the gateway's is the window's own).
// Start with ToolsMenu's constructor.
#pragma once

#include <gtkmm/menu.h>
#include <gtkmm/menuitem.h>
#include <gtkmm/window.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/list_window.h"
#include "filter/filter_proxy.h"
#include "shell/gateway_traffic_window.h"
#include "shell/push_inbox_window.h"
#include "web/site_data.h"
#include "web/web_context.h"
#include "web/web_downloads.h"
#include "web/web_view.h"

namespace lanyou::shell {

class ToolsMenu {
 public:
  struct Hooks {
    // The page in front, or none.
    std::function<web::WebView*()> active_view;
    // The bytes of a deck as received, when the filter kept them.
    std::function<std::optional<filter::ReceivedDeck>(const std::string& url)> deck_as_received;
    // Shows a line in the status bar.
    std::function<void(const std::string&)> tell;
    // The push listener, when the setting runs one.
    std::function<wsp::PushListener*()> push_listener;
    // Opens an address in a new tab.
    std::function<void(const std::string&)> open_in_new_tab;
    // The PDUs of the fetches through the WAP gateway.
    std::function<wsp::PduTrace*()> gateway_trace;
  };

  ToolsMenu(Gtk::Window& window, web::WebContext& context, web::Downloads& downloads, Hooks hooks);
  ~ToolsMenu();
  ToolsMenu(const ToolsMenu&) = delete;
  ToolsMenu& operator=(const ToolsMenu&) = delete;

  Gtk::MenuItem& menu() { return menu_; }
  // Ctrl+Shift+Y: every download of this run with its state; open, show in folder, cancel.
  void show_downloads();
  // The sites that hold cookies, to clear one or all.
  void show_cookies();
  // The messages pushed to the browser.
  void show_push_inbox();
  // The gateway's PDUs as they pass.
  void show_gateway_traffic();
  // Ctrl+P.
  void print_page();
  // Ctrl+S: asks where, then saves_page_to there.
  void save_page();
  // A WML page is saved as the deck's own bytes as the site sent them, any other page as WebKit
  // saves it; `done` hears the line to show.
  void save_page_to(const std::filesystem::path& file, std::function<void(const std::string& message)> done);
  // The name the save dialog suggests for the page in front.
  std::string suggested_file_name() const;

  dialogs::ListWindow& downloads_window() { return downloads_window_; }
  dialogs::ListWindow& cookies_window() { return cookies_window_; }
  PushInboxWindow& push_inbox() { return push_inbox_; }
  GatewayTrafficWindow& gateway_traffic() { return gateway_traffic_; }

 private:
  void show_download(const std::filesystem::path& file, const std::string& state);
  void refresh_cookies();
  void save_as_shown(web::WebView& view, const std::filesystem::path& file,
                     std::function<void(const std::string&)> done);

  Gtk::Window& window_;
  web::Downloads& downloads_;
  Hooks hooks_;
  web::CookieSites cookie_sites_;
  Gtk::MenuItem menu_;
  Gtk::Menu items_;
  Gtk::MenuItem downloads_item_, cookies_item_, print_item_, save_item_, gateway_item_, push_item_, traffic_item_;
  dialogs::ListWindow downloads_window_;
  dialogs::ListWindow cookies_window_;
  PushInboxWindow push_inbox_;
  GatewayTrafficWindow gateway_traffic_;
  // Each download of this run: its file, and what the list says of it.
  std::map<std::filesystem::path, std::string> download_states_;
  // Whether this menu still lives, for the waits it leaves on the main loop.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  // To the downloads' signals, which outlive this menu.
  std::vector<sigc::connection> connections_;
};

}  // namespace lanyou::shell
