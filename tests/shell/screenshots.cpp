// Takes screenshots of the browser's windows for people to look at: the main window with a menu
// open, the page menu, each small window and the device preview of a deck. Run it under
// xvfb-run; it is not a test.
// Usage: dialog_screenshots OUTPUT_FOLDER (the pictures come from ImageMagick's import).
#include "dialogs/about.h"
#include "dialogs/fields_window.h"
#include "dialogs/settings.h"
#include "dialogs/updateinfo.h"
#include "shell/fmMain.h"
#include "shell/skin.h"
#include "shell/sourceview.h"
#include "tests/shell/pointer_events.h"
#include "tests/shell/window_probe.h"
#include "tests/support/ui_wait.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"

#include <gtkmm/main.h>

#include <cstdio>
#include <string>

namespace {

using namespace std::chrono_literals;
using namespace lanyou;

std::string output_folder;

// Lets the windows draw, then photographs the whole screen.
void shoot(const std::string& name) {
  test_support::run_ui_loop_for(600ms);
  const std::string path = output_folder + "/" + name + ".png";
  const std::string command = "import -window root " + path;
  g_spawn_command_line_sync(command.c_str(), nullptr, nullptr, nullptr, nullptr);
  std::printf("%s\n", path.c_str());
}

// Photographs the dialog that a modal command opens, then closes it.
template <typename Dialog>
void shoot_modal(const std::string& name, const std::function<void()>& command) {
  auto watch = Glib::signal_timeout().connect(
      [name] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          auto* dialog = dynamic_cast<Dialog*>(window);
          if (dialog == nullptr || !dialog->get_visible()) continue;
          shoot(name);
          dialog->hide();
          return false;
        }
        return true;
      },
      50);
  command();
  watch.disconnect();
}

const char* kPage = R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>示例页面</title></head>
<body style="font: 18px sans-serif"><h3>岚柚浏览器</h3>
<p><a href="/news.wml">新闻</a> | <a href="/sport.wml">体育</a> | <a href="/books.wml">读书</a></p>
<p>可以上WAP的浏览器</p></body></html>)";

}  // namespace

// A deck for the inspector's picture: two cards, a timer, a variable and a bare "&".
const char* const kDeck = R"wml(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml>
<card id="start" title="岚柚" ontimer="#next">
<onevent type="onenterforward"><refresh><setvar name="user" value="访客"/></refresh></onevent>
<timer name="wait" value="300"/>
<p>欢迎，$(user)！ Tom & Jerry</p>
<p><a href="#next">下一页</a></p>
</card>
<card id="next" title="第二页"><p>第二张卡片</p></card>
</wml>
)wml";

// A deck for the device preview's picture.
const char* const kPreviewDeck = R"(<?xml version="1.0" encoding="UTF-8"?>
<wml><card id="news" title="新闻"><do type="accept" label="刷新"><go href="#news"/></do>
<p>今日要闻：岚柚浏览器在每一种设备上显示同一副卡片。<br/>
<a href="#news">国内</a> | <a href="#news">国际</a></p>
<p>姓名：<input name="name" size="8"/></p></card></wml>)";

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT_FOLDER\n", argv[0]);
    return 2;
  }
  output_folder = argv[1];
  Gtk::Main kit(argc, argv);
  shell::load_skin();

  test_support::OriginServer server([](const test_support::Request& request) {
    if (request.target == "/preview.wml") {
      return test_support::Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = kPreviewDeck};
    }
    test_support::Response page;
    if (request.target == "/deck.wml") {
      page.headers = {{"Content-Type", "text/vnd.wap.wml; charset=utf-8"}, {"Cache-Control", "max-age=60"}};
      page.body = kDeck;
      return page;
    }
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    page.body = kPage;
    return page;
  });
  shell::StartupOptions options = shell::from_environment(server.url("/index.html"));
  // A program folder of its own: no companion to launch, no real settings touched.
  const test_support::TempDir program_folder;
  shell::place_in_program_folder(options, program_folder.path());
  // The start-up's update check stays on this machine and finds nothing.
  options.version_url = "http://127.0.0.1:9/vororovuzozud/version.php";
  options.ephemeral_web_data = true;
  shell::TForm1 form(options);
  form.show();
  test_support::run_ui_loop_until([&] {
    auto* page = form.active_page();
    return page != nullptr && !page->Browser->state().loading && page->Browser->state().uri == options.home_url;
  });

  // The main menu "帮助" dropped down.
  shell::window_tests::WindowProbe(form).MainMenu1().select_item(shell::window_tests::WindowProbe(form).MenuHelp());
  shoot("main-window-with-menu");
  shell::window_tests::WindowProbe(form).MainMenu1().deselect();
  shell::window_tests::WindowProbe(form).MainMenu1().cancel();

  // The page menu over a link.
  shell::window_tests::right_click(form.active_page()->Browser->widget(), 40, 80);
  test_support::run_ui_loop_until([&] { return shell::window_tests::WindowProbe(form).tab_pop().get_visible(); }, 5s);
  shoot("page-menu");
  shell::window_tests::WindowProbe(form).tab_pop().popdown();

  shoot_modal<dialogs::TForm3>("settings-dialog", [&] { form.activate_action("win.settings"); });
  shoot_modal<dialogs::TForm4>("about-dialog", [&] { form.activate_action("win.about"); });
  shoot_modal<dialogs::FieldsWindow>("wap-gateway-dialog", [&] { form.activate_action("win.wap-gateway"); });
  shoot_modal<shell::TForm2>("source-window", [&] {
    form.activate_action("win.view-source");
    test_support::run_ui_loop_until([] { return false; }, 3s);
  });

  // The device preview of a deck.
  form.active_page()->Browser->load(server.url("/preview.wml"));
  test_support::run_ui_loop_until([&] {
    const auto& shown = form.active_page()->Browser->state();
    return shown.uri == server.url("/preview.wml") && !shown.loading;
  });
  form.activate_action("win.device-preview");
  test_support::run_ui_loop_until([&] {
    for (const auto& column : form.preview()->columns()) {
      if (column->view->state().loading || column->view->state().uri.empty()) return false;
    }
    return true;
  });
  shoot("device-preview");
  form.preview()->hide();

  {
    dialogs::TForm5 prompt(dialogs::download_page_url(), [] {});
    prompt.set_transient_for(form);
    prompt.show();
    shoot("update-prompt");
  }

  // The deck inspector beside a deck with a timer and a malformed spot, on its source view.
  form.active_page()->Browser->load(server.url("/deck.wml"));
  test_support::run_ui_loop_until([&] {
    return !form.active_page()->Browser->state().loading &&
           form.active_page()->Browser->state().uri == server.url("/deck.wml");
  });
  form.activate_action("win.inspect-deck");
  form.move(0, 0);
  form.active_page()->Inspector->move(form.get_width() + 8, 0);
  test_support::run_ui_loop_until([] { return false; }, 1500ms);
  shoot("deck-inspector");
  return 0;
}
