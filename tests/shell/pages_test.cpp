// The browser's own pages in the real window: the Chinese pages that explain a refused port,
// an unknown host and a web process that ended, the built-in start page, and the Accept header
// that a loopback origin sees. Certificate error pages have a test of their own
// (certificate_test.cpp).
#include "tests/shell/shell_fixture.h"

#include "tests/support/raw_client.h"

namespace lanyou::shell::window_tests {
namespace {

class PagesTest : public ShellTest {};

TEST_F(PagesTest, FailedLoadsShowAReadablePageWithARetryLink) {
  const std::string refused = "http://" + test_support::unused_address() + "/x.wml";
  const struct {
    const char* name;
    std::string url;
    const char* heading;
  } cases[] = {
      {"refused port", refused, "无法连接到网站"},
      {"unknown host", "http://no-such-site.invalid/wap", "找不到这个网站"},
      {"a port the engine never loads", "http://127.0.0.1:1/x.wml", "无法打开网页"},
  };
  open_window("about:blank");
  ASSERT_TRUE(wait_until_loaded("about:blank"));
  for (const auto& c : cases) {
    ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(c.url); }, c.url)) << c.name;
    const std::string text = page_text();
    EXPECT_NE(text.find(c.heading), std::string::npos) << c.name << ": " << text;
    EXPECT_NE(text.find("重试"), std::string::npos) << c.name << ": " << text;
  }
}

TEST_F(PagesTest, ATabWhoseWebProcessEndedSaysSoAndReloads) {
  open_window(server_.url("/shown"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/shown")));
  // The engine's own way of ending a view's web process; the view learns of it as of a crash.
  webkit_web_view_terminate_web_process(form_->active_page()->Browser->native());
  ASSERT_TRUE(wait_for([&] { return page_text().find("网页已停止运行") != std::string::npos; })) << page_text();
  EXPECT_NE(page_text().find("重新载入"), std::string::npos) << page_text();
  EXPECT_EQ(requests_for("/shown").size(), 1u);

  ASSERT_TRUE(click_in_page("#retry"));
  EXPECT_TRUE(wait_for([&] { return requests_for("/shown").size() == 2; }));
  EXPECT_TRUE(wait_for([&] { return form_->active_page()->Browser->state().title == "page /shown"; }))
      << form_->active_page()->Browser->state().title;
}

TEST_F(PagesTest, TheStartPageShowsWhenNoHomePageIsConfigured) {
  open_window(home_page_for("http://wap.maker.example/wap"));
  ASSERT_TRUE(wait_until_loaded(kStartPageUrl));
  const std::string text = page_text();
  for (const char* part : {"岚柚浏览器", "怎样打开 WAP 网站", "wap.example.com", "手机型号"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  }
}

TEST_F(PagesTest, PageLoadsAdvertiseWmlToTheOrigin) {
  open_window(server_.url("/wap"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/wap")));
  const auto requests = requests_for("/wap");
  ASSERT_FALSE(requests.empty());
  const std::string accept = requests.front().header("Accept");
  EXPECT_NE(accept.find("text/vnd.wap.wml"), std::string::npos) << accept;
  EXPECT_NE(accept.find("application/vnd.wap.wmlc"), std::string::npos) << accept;
  EXPECT_NE(accept.find("text/html"), std::string::npos) << accept;
}

}  // namespace
}  // namespace lanyou::shell::window_tests
