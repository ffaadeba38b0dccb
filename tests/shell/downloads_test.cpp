// Downloads in the real window: what the engine cannot show lands in the desktop's download
// folder (set for these tests through XDG_CONFIG_HOME/user-dirs.dirs by the test entry), never
// overwriting a file, with its progress and path in the status bar; a broken one says so.
#include "tests/shell/shell_fixture.h"

#include "tests/support/url_recorder.h"
#include "web/web_downloads.h"

#include <glibmm/convert.h>

#include <fstream>
#include <sstream>

namespace lanyou::shell::window_tests {
namespace {

namespace fs = std::filesystem;

// Reads in binary so that the bytes compare exactly, the CRLF line ends of a vCard included. A
// file that cannot be opened gives an empty string, which fails the caller's comparison instead of
// throwing.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class DownloadsTest : public ShellTest {
 protected:
  // The default body repeats the target, so a saved file shows which request filled it: "/report"
  // is saved as "bytes of /report". Targets without a branch here get an ordinary page, which the
  // engine shows and does not save.
  test_support::Response serve(const test_support::Request& request) override {
    test_support::Response response;
    response.body = "bytes of " + request.target;
    if (request.target == "/archive.zip") {
      response.headers = {{"Content-Type", "application/zip"}};
    } else if (request.target == "/report") {
      // HTML would be shown as a page; the attachment disposition turns it into a download, and
      // its filename, not the last part of the address, names the file.
      response.headers = {{"Content-Type", "text/html"},
                          {"Content-Disposition", "attachment; filename=\"report.txt\""}};
    } else if (request.target == "/contact.wml") {
      response.headers = {{"Content-Type", "text/vnd.wap.wml; charset=utf-8"}};
      response.body = "<wml><card><p><a href=\"wtai://wp/ap;5550123;张三\">存号码</a></p></card></wml>";
    } else if (request.target == "/broken.bin") {
      response.headers = {{"Content-Type", "application/octet-stream"}};
      // The body is far longer than the 1000 bytes after which the response breaks off, so the
      // transfer fails partway, once the download has begun.
      response.body = std::string(100000, 'x');
      response.break_after = 1000;
    } else {
      return html_page("page " + request.target);
    }
    return response;
  }

  void SetUp() override {
    folder_ = web::download_folder();
    // Must stay a fatal assertion ahead of the removal: it returns from SetUp, so a folder that
    // resolves to the home directory is never deleted.
    ASSERT_NE(folder_, fs::path(g_get_home_dir())) << "the test entry points the download folder elsewhere";
    // Leftovers of an earlier test would shift the numbering: with an old archive.zip in place,
    // the first download would already become "archive (1).zip".
    fs::remove_all(folder_);
  }

  fs::path folder_;
};

TEST_F(DownloadsTest, SavesIntoTheDownloadFolderUnderUniqueNames) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  // The order of the rows matters: the second expects the file of the first to be there still.
  const struct {
    const char* target;
    const char* saved_as;
  } cases[] = {
      {"/archive.zip", "archive.zip"},
      {"/archive.zip", "archive (1).zip"},
      {"/report", "report.txt"},
  };
  for (const auto& c : cases) {
    form_->active_page()->Browser->load(server_.url(c.target));
    const fs::path expected = folder_ / c.saved_as;
    // Each row expects a different path, so the message left by the row before cannot end this
    // wait early.
    EXPECT_TRUE(wait_for([&] { return ui().StatusBar1().get_text() == "已下载到 " + expected.string(); }))
        << c.saved_as << ": " << ui().StatusBar1().get_text();
    EXPECT_EQ(read_file(expected), std::string("bytes of ") + c.target);
  }
  EXPECT_TRUE(ui().OpenDownloads().get_visible()) << "a way to open the folder";
  EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/a")) << "the page stays";

  // The folder opens through the desktop.
  test_support::UrlRecorder desktop;
  ui().OpenDownloads().clicked();
  EXPECT_TRUE(wait_for([&] { return !desktop.opened().empty(); }));
  EXPECT_EQ(desktop.opened(), std::vector<std::string>{Glib::filename_to_uri(folder_.string())});
}

TEST_F(DownloadsTest, ABrokenDownloadSaysSo) {
  open_window(server_.url("/a"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/a")));
  form_->active_page()->Browser->load(server_.url("/broken.bin"));
  // Only the start of the message is fixed; whatever follows it may vary.
  EXPECT_TRUE(wait_for([&] { return ui().StatusBar1().get_text().find("下载失败") == 0; }))
      << ui().StatusBar1().get_text();
}

// A deck's phonebook entry, once the user says to save it, lands in the download folder as a
// vCard named after the contact.
TEST_F(DownloadsTest, AContactADeckOffersIsSavedAsAVcard) {
  open_window(server_.url("/contact.wml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/contact.wml")));
  ASSERT_TRUE(wait_for([&] { return evaluate_in_page("document.querySelectorAll('.wml-card a').length") == "1"; }))
      << page_text();
  ASSERT_TRUE(click_in_page(".wml-card a"));
  // The link carries the number before the name, "5550123;张三", while the question puts the name
  // first.
  ASSERT_TRUE(wait_for([&] {
    return evaluate_in_page("document.querySelector('.wml-dialog-text').textContent") ==
           "把 张三（5550123） 存入通讯录？";
  })) << page_text();
  // The first softkey confirms, and only then is the vCard expected.
  ASSERT_TRUE(click_in_page(".wml-dialog .wml-softkey:first-child"));
  const fs::path expected = folder_ / "张三.vcf";
  EXPECT_TRUE(wait_for([&] { return ui().StatusBar1().get_text() == "已下载到 " + expected.string(); }))
      << ui().StatusBar1().get_text();
  EXPECT_EQ(read_file(expected), "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张三\r\nTEL;TYPE=CELL:5550123\r\nEND:VCARD\r\n");
  EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/contact.wml")) << "the page stays";
}

}  // namespace
}  // namespace lanyou::shell::window_tests
