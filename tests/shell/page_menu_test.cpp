// Tests of the page menu's link and source commands on the real window with real WebKit views:
// a right click in a page served on loopback opens tab_pop, then a command runs on what was
// under the pointer. Start with the Targets table.
#include "shell/fmMain.h"
#include "shell/page_menu.h"
#include "shell/sourceview.h"
#include "tests/shell/pointer_events.h"
#include "tests/shell/shell_fixture.h"

#include "tests/support/ui_wait.h"

#include <glibmm/main.h>
#include <gtkmm/clipboard.h>

namespace lanyou::shell::window_tests {
namespace {

// A 1 x 1 GIF; the page scales it up.
const std::string kGif(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00!\xf9\x04\x01\x00"
    "\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
    "D\x01\x00;",
    43);

// Each target of the test page stands at a fixed place, so a click can aim at it.
constexpr const char* kLinksPage = R"(<style>
  body { margin: 0; font: 20px sans-serif; }
  .at { position: absolute; left: 10px; }
</style>
<a class="at" style="top: 10px" href="PLAIN">plain link</a>
<a class="at" style="top: 60px" href="sub/relative.html">relative link</a>
<a class="at" style="top: 110px" href="/bold.html">some text<b style="position: absolute; left: 200px">BOLD</b></a>
<a class="at" style="top: 160px" href="/image-link.html"><img src="/linked.gif" width="40" height="40"></a>
<img class="at" style="top: 220px" src="/lone.gif" width="40" height="40">
<input class="at" style="top: 280px; width: 200px" value="form control">)";

constexpr const char* kDeck = R"(<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml><card id="main" title="Deck"><p>Hello <a href="/next.wml">next</a></p></card></wml>)";

struct Target {
  const char* name;
  int x, y;
  const char* path;  // what gethref gives, below the server's address; nullptr for nothing
};

const Target kTargets[] = {
    {"plain link", 20, 20, "/plain.html"},
    {"relative link", 20, 70, "/dir/sub/relative.html"},
    {"bold text inside a link", 220, 122, "/bold.html"},
    {"image inside a link", 30, 180, "/image-link.html"},
    {"image", 30, 240, "/lone.gif"},
    {"form control", 30, 292, nullptr},
    {"empty space", 400, 400, nullptr},
};

class PageMenu : public ShellTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    if (request.target == "/dir/links.html") {
      std::string body = kLinksPage;
      body.replace(body.find("PLAIN"), 5, server_.url("/plain.html"));
      return html_page("links", body);
    }
    if (request.target == "/deck.wml") {
      test_support::Response deck;
      deck.headers = {{"Content-Type", "text/vnd.wap.wml"}};
      deck.body = kDeck;
      return deck;
    }
    if (request.target == "/data.xml") {
      test_support::Response data;
      data.headers = {{"Content-Type", "application/xml"}};
      data.body = "<?xml version=\"1.0\"?><root><item>one</item></root>";
      return data;
    }
    if (request.target.ends_with(".gif")) {
      test_support::Response image;
      image.headers = {{"Content-Type", "image/gif"}};
      image.body = kGif;
      return image;
    }
    return ShellTest::serve(request);
  }

  void open_links_page() {
    open_window(server_.url("/dir/links.html"));
    ASSERT_TRUE(wait_until_loaded(server_.url("/dir/links.html")));
  }

  // Right-clicks the active page at a point and waits until tab_pop is up.
  bool pop_menu_at(int x, int y) {
    right_click(form_->active_page()->Browser->widget(), x, y);
    return wait_for([&] { return ui().tab_pop().get_visible(); }, 5s);
  }

  // Chooses an item of the open menu, as a click on it does.
  void choose(Gtk::MenuItem& item) {
    ui().tab_pop().popdown();
    item.activate();
  }

  std::string expected(const Target& target) const { return target.path != nullptr ? server_.url(target.path) : ""; }
};

std::string clipboard_text() { return Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->wait_for_text(); }

TEST_F(PageMenu, OpensAtThePointerWithItsSixItemsTheEncodingAndThePreviewOnEveryKindOfTarget) {
  open_links_page();
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    ASSERT_TRUE(pop_menu_at(target.x, target.y));
    std::vector<std::string> captions;
    for (Gtk::Widget* item : ui().tab_pop().get_children()) {
      captions.push_back(static_cast<Gtk::MenuItem*>(item)->get_label());
      EXPECT_TRUE(item->get_sensitive());
    }
    EXPECT_EQ(captions, (std::vector<std::string>{"新标签打开", "返回", "前进", "关闭标签", "复制链接地址",
                                                  "查看网页源码", "文字编码", "设备预览"}));
    EXPECT_EQ(ui().gethref(), expected(target));
    ui().tab_pop().popdown();
  }
}

TEST_F(PageMenu, CopyLinkAddressPutsTheAddressOrNothingOnTheClipboard) {
  open_links_page();
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    Gtk::Clipboard::get(GDK_SELECTION_CLIPBOARD)->set_text("earlier content");
    ASSERT_TRUE(pop_menu_at(target.x, target.y));
    // The command works from where the menu opened, wherever the pointer is by then.
    move_pointer(form_->active_page()->Browser->widget(), 400, 400);
    choose(ui().N3());
    EXPECT_EQ(clipboard_text(), expected(target));
  }
}

TEST_F(PageMenu, OpenInNewTabLoadsTheFullAddressInANewActiveTab) {
  open_links_page();
  for (const Target& target : kTargets) {
    SCOPED_TRACE(target.name);
    ui().PageControl1().set_current_page(0);
    const int pages = form_->page_count();
    ASSERT_TRUE(pop_menu_at(target.x, target.y));
    choose(ui().N2());
    if (target.path == nullptr) {
      wait_for([] { return false; }, 300ms);
      EXPECT_EQ(form_->page_count(), pages);
      EXPECT_EQ(form_->active_index(), 0);
      continue;
    }
    EXPECT_EQ(form_->page_count(), pages + 1);
    EXPECT_EQ(form_->active_index(), pages);
    EXPECT_TRUE(wait_until_loaded(expected(target)));
  }
}

// Runs the source command and returns what the source window shows; the action may work on the
// window before it closes.
std::string show_source(TForm1& form, const std::function<void(TForm2&)>& action = {}) {
  std::string shown;
  bool closed = false;
  auto watch = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          auto* source_window = dynamic_cast<TForm2*>(window);
          if (source_window == nullptr || !source_window->get_visible()) continue;
          shown = source_window->memo_text();
          if (action) action(*source_window);
          source_window->hide();
          closed = true;
          return false;
        }
        return true;
      },
      20);
  form.activate_action("win.view-source");
  test_support::run_ui_loop_until([&] { return closed; }, 10s);
  watch.disconnect();
  return shown;
}

TEST_F(PageMenu, SourceWindowForgetsWhatWasTyped) {
  open_links_page();
  const std::string first = show_source(*form_, [](TForm2& window) {
    EXPECT_EQ(window.get_title(), "源代码浏览");
    window.Memo1.get_buffer()->set_text("typed by the user");
  });
  EXPECT_NE(first.find("<a class=\"at\""), std::string::npos) << first;
  EXPECT_TRUE(first.ends_with("</body>\r\n")) << first;
  EXPECT_EQ(ui().PageSourceText(), first);
  EXPECT_EQ(show_source(*form_), first);
}

// Until the browser sends its requests through the filtering proxy, WML arrives unconverted.
TEST_F(PageMenu, SourceWindowShowsTheHtmlOfAConvertedWmlPage) {
  open_window(server_.url("/deck.wml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/deck.wml")));
  const std::string source = show_source(*form_);
  // The converter's head and body, not the WML shown as text.
  EXPECT_NE(source.find("<title>Deck</title>"), std::string::npos) << source;
  EXPECT_NE(source.find("<body"), std::string::npos) << source;
  EXPECT_EQ(source.find("&lt;"), std::string::npos) << source;
  EXPECT_TRUE(source.ends_with("\r\n")) << source;
}

TEST_F(PageMenu, SourceWindowOfABlankPageShowsAnEmptyDocument) {
  open_window("about:blank");
  ASSERT_TRUE(wait_for([&] { return !form_->active_page()->Browser->state().loading; }));
  EXPECT_EQ(show_source(*form_), "<head></head><body></body>\r\n");
}

TEST_F(PageMenu, SourceWindowOfADocumentThatIsNotHtmlIsEmpty) {
  open_window(server_.url("/data.xml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/data.xml")));
  EXPECT_EQ(show_source(*form_), "");
}

}  // namespace
}  // namespace lanyou::shell::window_tests
