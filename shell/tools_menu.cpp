// The tools menu and its two lists, built on the shared list window.
#include "shell/tools_menu.h"

#include <glibmm/convert.h>
#include <glibmm/main.h>
#include <gtkmm/filechooserdialog.h>

#include <cmath>
#include <system_error>

#include "dialogs/updateinfo.h"
#include "shell/menu_items.h"
#include "web/web_downloads.h"

namespace lanyou::shell {

namespace {

// How many times, 20 ms apart, a save waits for the cache to write a deck's file.
constexpr int kDeckFileTries = 50;

std::string percent(double done) { return std::to_string(static_cast<int>(std::lround(done * 100))) + "%"; }

}  // namespace

ToolsMenu::ToolsMenu(Gtk::Window& window, web::WebContext& context, web::Downloads& downloads, Hooks hooks)
    : window_(window),
      downloads_(downloads),
      hooks_(std::move(hooks)),
      cookie_sites_(context.get()),
      downloads_window_("下载", {"文件", "状态"}, false),
      cookies_window_("Cookie", {"保存了 Cookie 的网站"}, false),
      push_inbox_([this] { return hooks_.push_listener ? hooks_.push_listener() : nullptr; },
                  [this](const std::string& url) {
                    if (hooks_.open_in_new_tab) hooks_.open_in_new_tab(url);
                  }),
      gateway_traffic_([this] { return hooks_.gateway_trace ? hooks_.gateway_trace() : nullptr; }) {
  fill_menu(menu_, items_, "工具",
            {
                {downloads_item_, "下载", "win.show-downloads"},
                {cookies_item_, "Cookie", "win.show-cookies"},
                {print_item_, "打印", "win.print"},
                {save_item_, "保存网页", "win.save-page"},
                {gateway_item_, "WAP 网关…", "win.wap-gateway"},
                {push_item_, "推送收件箱", "win.push-inbox"},
                {traffic_item_, "WAP 网关流量", "win.gateway-traffic"},
            });

  downloads_window_.set_name("DownloadsWindow");
  downloads_window_.set_actions({
      {"打开", [](const std::string& file) { dialogs::open_url_in_browser(Glib::filename_to_uri(file)); }},
      {"在文件夹中显示",
       [](const std::string& file) {
         dialogs::open_url_in_browser(Glib::filename_to_uri(std::filesystem::path(file).parent_path().string()));
       }},
      {"取消", [this](const std::string& file) { downloads_.cancel(file); }},
  });
  connections_.push_back(downloads_.signal_progress().connect([this](const std::string& name, double done) {
    show_download(web::download_folder() / name, "正在下载 " + percent(done));
  }));
  connections_.push_back(downloads_.signal_finished().connect(
      [this](const std::filesystem::path& file) { show_download(file, "已完成"); }));
  connections_.push_back(downloads_.signal_failed().connect([this](const std::string& name, const std::string& reason) {
    show_download(web::download_folder() / name, "失败：" + reason);
  }));

  cookies_window_.set_name("CookiesWindow");
  cookies_window_.set_actions({
      {"删除此网站的 Cookie",
       [this](const std::string& site) { cookie_sites_.clear_site(site, [this] { refresh_cookies(); }); }},
      {"全部删除", [this](const std::string&) { cookie_sites_.clear_all([this] { refresh_cookies(); }); }, false},
  });
}

ToolsMenu::~ToolsMenu() {
  for (auto& connection : connections_) connection.disconnect();
}

void ToolsMenu::show_download(const std::filesystem::path& file, const std::string& state) {
  download_states_[file] = state;
  std::vector<dialogs::ListRow> rows;
  for (const auto& [path, text] : download_states_) rows.push_back({path.string(), {path.filename().string(), text}});
  downloads_window_.set_rows(rows);
}

void ToolsMenu::show_downloads() {
  downloads_window_.set_transient_for(window_);
  downloads_window_.present();
}

void ToolsMenu::show_push_inbox() { push_inbox_.show(window_); }

void ToolsMenu::show_gateway_traffic() { gateway_traffic_.show(window_); }

void ToolsMenu::refresh_cookies() {
  cookie_sites_.list([this](std::vector<std::string> sites) {
    std::vector<dialogs::ListRow> rows;
    for (const std::string& site : sites) rows.push_back({site, {site}});
    cookies_window_.set_rows(rows);
  });
}

void ToolsMenu::show_cookies() {
  refresh_cookies();
  cookies_window_.set_transient_for(window_);
  cookies_window_.present();
}

void ToolsMenu::print_page() {
  if (web::WebView* view = hooks_.active_view()) view->print(window_);
}

std::string ToolsMenu::suggested_file_name() const {
  web::WebView* view = hooks_.active_view();
  if (!view) return "page.mhtml";
  const std::string url = view->state().uri;
  if (auto deck = hooks_.deck_as_received(url)) {
    std::string name = std::filesystem::path(url.substr(0, url.find_first_of("?#"))).filename().string();
    const std::string extension = deck->wbxml ? ".wmlc" : ".wml";
    if (name.empty()) name = "deck";
    if (!name.ends_with(extension)) name = std::filesystem::path(name).stem().string() + extension;
    return name;
  }
  const std::string title = view->state().title.empty() ? "page" : view->state().title;
  std::string name;
  for (char c : title) name += c == '/' ? '_' : c;
  return name + ".mhtml";
}

void ToolsMenu::save_page_to(const std::filesystem::path& file, std::function<void(const std::string&)> done) {
  web::WebView* view = hooks_.active_view();
  if (!view) return;
  const auto deck = hooks_.deck_as_received(view->state().uri);
  if (!deck) {
    save_as_shown(*view, file, std::move(done));
    return;
  }
  // The cache writes a deck's file just after the page went out; wait a moment for it.
  auto tries = std::make_shared<int>(0);
  Glib::signal_timeout().connect(
      [this, deck = *deck, file, done = std::move(done), tries, alive = std::weak_ptr<bool>(alive_)]() mutable {
        if (alive.expired()) return false;
        std::error_code error;
        if (!std::filesystem::exists(deck.file, error) && ++*tries < kDeckFileTries) return true;
        std::filesystem::copy_file(deck.file, file, std::filesystem::copy_options::overwrite_existing, error);
        if (!error) {
          done("已保存到 " + file.string());
        } else if (web::WebView* view = hooks_.active_view()) {
          // The cache let the deck's file go: the page is saved as shown instead.
          save_as_shown(*view, file, std::move(done));
        }
        return false;
      },
      20);
}

void ToolsMenu::save_as_shown(web::WebView& view, const std::filesystem::path& file,
                              std::function<void(const std::string&)> done) {
  view.save_as_mhtml(file, [file, done = std::move(done)](bool written) {
    done(written ? "已保存到 " + file.string() : "无法保存到 " + file.string());
  });
}

void ToolsMenu::save_page() {
  if (!hooks_.active_view()) return;
  Gtk::FileChooserDialog chooser(window_, "保存网页", Gtk::FILE_CHOOSER_ACTION_SAVE);
  chooser.set_name("SavePage");
  chooser.add_button("取消", Gtk::RESPONSE_CANCEL);
  chooser.add_button("保存", Gtk::RESPONSE_ACCEPT);
  chooser.set_do_overwrite_confirmation(true);
  chooser.set_current_folder(web::download_folder().string());
  chooser.set_current_name(suggested_file_name());
  if (chooser.run() != Gtk::RESPONSE_ACCEPT) return;
  const std::string file = chooser.get_filename();
  chooser.hide();
  save_page_to(file, hooks_.tell);
}

}  // namespace lanyou::shell
