// The "工具" menu in the real window: the downloads list with open, show in folder and cancel,
// the sites that hold cookies and clearing them, saving a page (a deck as its own bytes), and
// the print dialog.
#include "tests/shell/shell_fixture.h"

#include <gdk/gdkkeysyms.h>
#include <glibmm/convert.h>
#include <gtkmm/dialog.h>

#include "tests/support/bytes.h"
#include "tests/support/url_recorder.h"
#include "web/web_downloads.h"

namespace lanyou::shell::window_tests {
namespace {

namespace fs = std::filesystem;

// The saved file is compared with this text byte for byte, so a save that went through a converted
// page would not match.
constexpr const char* kDeck =
    "<?xml version=\"1.0\"?>\n<wml><card id=\"a\" title=\"Deck\"><p>Saved as sent</p></card></wml>\n";

class ToolsMenuTest : public ShellTest {
 protected:
  // Three targets are shaped for downloads and saving, and one sets a cookie. The rest fall
  // through to a page titled after its target, such as "page /html", which the file name test
  // relies on.
  test_support::Response serve(const test_support::Request& request) override {
    test_support::Response response;
    if (request.target == "/file.zip") {
      response.headers = {{"Content-Type", "application/zip"}};
      response.body = "zip bytes";
    } else if (request.target == "/slow.bin") {
      response.headers = {{"Content-Type", "application/octet-stream"}};
      // Large and slow on purpose: the transfer must still be running when the test gets round to
      // cancelling it.
      response.streamed_size = 200'000'000;
      response.pace = 50ms;
    } else if (request.target == "/deck.wml") {
      response.headers = {{"Content-Type", "text/vnd.wap.wml"}};
      response.body = kDeck;
    } else if (request.target == "/cookie") {
      response = html_page("cookie");
      // Max-Age makes this a persistent cookie rather than one that ends with the session.
      response.headers.push_back({"Set-Cookie", "seen=yes; Max-Age=3600"});
    } else {
      return html_page("page " + request.target);
    }
    return response;
  }
  // A file.zip left by an earlier run would satisfy the wait for the finished download before the
  // new one had arrived.
  void SetUp() override { fs::remove_all(web::download_folder()); }

  // The state the downloads list shows for `file`, empty when it is not listed.
  std::string listed_state(const fs::path& file) {
    dialogs::ListWindow& list = form_->tools().downloads_window();
    const auto keys = list.keys();
    // Rows are keyed by the file's full path. The answer is the fixed word "listed" or nothing, so
    // it tells presence and not progress.
    return std::find(keys.begin(), keys.end(), file.string()) == keys.end() ? "" : "listed";
  }
};

TEST_F(ToolsMenuTest, TheDownloadsListOpensShowsAndCancels) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  const fs::path done = web::download_folder() / "file.zip";
  const fs::path slow = web::download_folder() / "slow.bin";
  form_->active_page()->Browser->load(server_.url("/file.zip"));
  // Both signs are awaited, the file on disk and the status bar's message, so the first download
  // is over before the second starts. That keeps the order of the rows known.
  ASSERT_TRUE(
      wait_for([&] { return fs::exists(done) && std::string(ui().StatusBar1().get_text()).starts_with("已下载到"); }));
  form_->active_page()->Browser->load(server_.url("/slow.bin"));
  ASSERT_TRUE(wait_for([&] { return !listed_state(slow).empty(); }));

  send_key(GDK_KEY_y, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  dialogs::ListWindow& list = form_->tools().downloads_window();
  EXPECT_TRUE(list.get_visible());
  // The list keeps the order in which the downloads began: file.zip, then slow.bin.
  EXPECT_EQ(list.keys(), (std::vector<std::string>{done.string(), slow.string()}));

  // Must exist before the actions run, as it collects the addresses they hand to the desktop.
  test_support::UrlRecorder desktop;
  list.choose(done.string());
  list.run_action("打开");
  list.run_action("在文件夹中显示");
  EXPECT_TRUE(wait_for([&] { return desktop.opened().size() == 2; }));
  // Opening gives the file's own URI, showing in folder gives the URI of the folder that holds it,
  // in the order the actions ran.
  EXPECT_EQ(desktop.opened(), (std::vector<std::string>{Glib::filename_to_uri(done.string()),
                                                        Glib::filename_to_uri(web::download_folder().string())}));

  list.choose(slow.string());
  list.run_action("取消");
  // A cancelled download is reported through the same message as a failed one, with the file's
  // name after it.
  EXPECT_TRUE(wait_for([&] { return std::string(ui().StatusBar1().get_text()).starts_with("下载失败：slow.bin"); }))
      << ui().StatusBar1().get_text();
}

TEST_F(ToolsMenuTest, TheSitesThatHoldCookiesAreListedAndCleared) {
  open_window(server_.url("/cookie"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/cookie")));
  form_->tools().show_cookies();
  dialogs::ListWindow& list = form_->tools().cookies_window();
  // The rows arrive after the window opens, hence the wait. The key is the bare host: the server's
  // port is not part of it.
  ASSERT_TRUE(wait_for([&] { return list.keys() == std::vector<std::string>{"127.0.0.1"}; })) << list.keys().size();
  list.choose("127.0.0.1");
  list.run_action("删除此网站的 Cookie");
  EXPECT_TRUE(wait_for([&] { return list.keys().empty(); }));
  // Clearing is proved from the server's side: a new page on the same host is fetched and its
  // request is inspected.
  ASSERT_TRUE(
      load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url("/after")); }, server_.url("/after")));
  // Checked with ASSERT because the next line indexes the first request.
  ASSERT_EQ(requests_for("/after").size(), 1u);
  EXPECT_EQ(requests_for("/after")[0].header("Cookie"), "") << "the cookie went with its site";
}

// Covers the two ways of saving: a WML deck keeps the bytes the server sent, while an HTML page is
// written as an MHTML archive. The suggested name follows the same split, from the address for the
// deck and from the title for the page.
TEST_F(ToolsMenuTest, ADeckIsSavedAsItsOwnBytesAndAnyOtherPageAsWebKitSavesIt) {
  test_support::TempDir saved;
  open_window(server_.url("/deck.wml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/deck.wml")));
  EXPECT_EQ(form_->tools().suggested_file_name(), "deck.wml");
  std::string told;
  // Saving finishes later and reports through the callback, which writes to a local by reference.
  // An empty `told` means it is still going on, so the file is read after the wait.
  form_->tools().save_page_to(saved.path() / "deck.wml", [&](const std::string& message) { told = message; });
  EXPECT_TRUE(wait_for([&] { return !told.empty(); }));
  EXPECT_EQ(test_support::read_file_bytes(saved.path() / "deck.wml"), kDeck) << told;

  ASSERT_TRUE(
      load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url("/html")); }, server_.url("/html")));
  // The engine may hand over the title after the load has finished.
  ASSERT_TRUE(wait_for([&] { return form_->active_page()->Browser->state().title == "page /html"; }));
  // The title is "page /html"; its slash cannot stand in a file name and becomes an underscore,
  // and .mhtml is appended.
  EXPECT_EQ(form_->tools().suggested_file_name(), "page _html.mhtml");
  // Without this the next wait would be satisfied at once by the deck's message.
  told.clear();
  form_->tools().save_page_to(saved.path() / "page.mhtml", [&](const std::string& message) { told = message; });
  EXPECT_TRUE(wait_for([&] { return !told.empty(); }));
  const std::string page = test_support::read_file_bytes(saved.path() / "page.mhtml");
  // An MHTML file opens with MIME headers, so this tells the archive from plain HTML; the title
  // shows that the right page is inside.
  EXPECT_NE(page.find("MIME-Version"), std::string::npos) << told;
  EXPECT_NE(page.find("page /html"), std::string::npos);
}

TEST_F(ToolsMenuTest, CtrlPOpensThePrintDialog) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  bool shown = false;
  // The print dialog holds the test's thread while it is up; it is answered with Cancel.
  auto poll = Glib::signal_timeout().connect(
      [&] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          // The dialog is recognised by its GObject type name, with no need for its header or a
          // widget name.
          if (window->get_visible() && G_OBJECT_TYPE_NAME(window->gobj()) == std::string("GtkPrintUnixDialog")) {
            shown = true;
            gtk_dialog_response(GTK_DIALOG(window->gobj()), GTK_RESPONSE_CANCEL);
            // Returning false ends the timer, so the dialog is answered once; true keeps polling
            // every 50 ms.
            return false;
          }
        }
        return true;
      },
      50);
  // A way out if the poll never recognises the dialog: after ten seconds every top-level dialog is
  // cancelled, send_key can return, and the test fails on `shown` instead of hanging.
  auto give_up = Glib::signal_timeout().connect(
      [] {
        for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
          if (GTK_IS_DIALOG(window->gobj())) gtk_dialog_response(GTK_DIALOG(window->gobj()), GTK_RESPONSE_CANCEL);
        }
        return false;
      },
      10000);
  send_key(GDK_KEY_p, GDK_CONTROL_MASK);
  // The poll holds a reference to the local `shown`, so it must not outlive this function.
  poll.disconnect();
  give_up.disconnect();
  EXPECT_TRUE(shown);
}

}  // namespace
}  // namespace lanyou::shell::window_tests
