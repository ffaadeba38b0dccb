// The filtering proxy in the real window: WML pages arrive converted with their titles cut for
// the tab caption, a navigation to a routed site sends later requests through the companion, and
// when the companion cannot be reached the error page says so.
#include "tests/shell/shell_fixture.h"
#include "tests/support/raw_client.h"
#include "tests/support/url_recorder.h"

#include <algorithm>
#include <cstdlib>
#include <mutex>

namespace lanyou::shell::window_tests {
namespace {

// Loads WML decks and ordinary pages through the proxy in a real window and checks what arrives:
// the document type, the style sheet, the visible text, the tab caption and the server that got
// the request. Tests register a deck under a target first and then load it, because the fixture
// looks decks up by target and leaves the other requests to its base class. The routing tests add
// a second server as companion and compare the request logs of both. The helper builds long titles
// and their expected captions.
std::string repeat(const std::string& unit, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += unit;
  return out;
}

std::string wml_deck(const std::string& title) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
         "\"http://www.wapforum.org/DTD/wml_1.1.xml\">\n"
         "<wml><card id=\"main\" title=\"" +
         title + "\"><p>WAP <a href=\"/next\">next</a></p></card></wml>\n";
}

class FilterWiringTest : public ShellTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    std::lock_guard lock(mutex_);
    const auto page = wml_pages_.find(request.target);
    if (page == wml_pages_.end()) return ShellTest::serve(request);
    test_support::Response response;
    // Validators that would let the engine keep the page for an hour. Pages below /undeclared/
    // name no charset, not even in the response.
    const bool undeclared = request.target.starts_with("/undeclared/");
    response.headers = {{"Content-Type", undeclared ? "text/vnd.wap.wml" : "text/vnd.wap.wml; charset=utf-8"},
                        {"Last-Modified", "Sat, 01 Jan 2000 00:00:00 GMT"},
                        {"Cache-Control", "max-age=3600"}};
    response.body = page->second;
    return response;
  }

  void add_wml(const std::string& target, const std::string& deck) {
    std::lock_guard lock(mutex_);
    wml_pages_[target] = deck;
  }

  std::mutex mutex_;
  std::map<std::string, std::string> wml_pages_;
};

TEST_F(FilterWiringTest, AWmlPageArrivesConvertedWithItsTitleCutForTheCaption) {
  const struct {
    const char* name;
    std::string title;
    std::string caption;
  } cases[] = {
      {"thirty characters", repeat("汉", 30), repeat("汉", 10)},
      {"ab and characters", "ab" + repeat("汉", 30), "ab" + repeat("汉", 9)},
      {"abc and characters", "abc" + repeat("汉", 30), "abc" + repeat("汉", 8)},
      {"one byte", "x", "x"},
  };
  open_window("about:blank");
  ASSERT_TRUE(wait_until_loaded("about:blank"));
  int page = 0;
  for (const auto& c : cases) {
    const std::string target = "/deck" + std::to_string(page++) + ".wml";
    add_wml(target, wml_deck(c.title));
    ASSERT_TRUE(
        load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url(target)); }, server_.url(target)))
        << c.name;
    // The engine may deliver the title just after the load; the caption follows it then.
    EXPECT_TRUE(wait_for([&] { return form_->active_page()->caption() == c.caption; }, 5s))
        << c.name << ": " << form_->active_page()->caption();
    EXPECT_EQ(evaluate_in_page(
                  "document.contentType + ' ' + (document.querySelector('link[href$=\"style/main.css\"]') !== null)"),
              "text/html true")
        << c.name;
  }
}

// The runtime's script comes from the program's own resource scheme, and it shows the deck as a
// phone did: the first card alone.
TEST_F(FilterWiringTest, AWmlDeckShowsOneCardWithTheRuntimeFromTheResourceScheme) {
  add_wml("/cards.wml",
          "<?xml version=\"1.0\"?>\n<wml><card id=\"one\" title=\"One\"><p>FIRST <a href=\"#two\">on</a></p></card>"
          "<card id=\"two\" title=\"Two\"><p>SECOND</p></card></wml>\n");
  open_window("about:blank");
  ASSERT_TRUE(wait_until_loaded("about:blank"));
  std::vector<std::string> loaded;
  const auto record = +[](WebKitWebView*, WebKitWebResource* resource, WebKitURIRequest*, gpointer into) {
    static_cast<std::vector<std::string>*>(into)->push_back(webkit_web_resource_get_uri(resource));
  };
  WebKitWebView* view = form_->active_page()->Browser->native();
  const gulong handler = g_signal_connect(view, "resource-load-started", G_CALLBACK(record), &loaded);
  ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url("/cards.wml")); },
                                 server_.url("/cards.wml")));
  const std::string shown =
      "(typeof window.lanyouWml) + ' ' + document.body.innerText.includes('FIRST') + ' ' + "
      "document.body.innerText.includes('SECOND')";
  std::string seen;
  EXPECT_TRUE(wait_for([&] { return (seen = evaluate_in_page(shown)) == "object true false"; }, 10s)) << seen;
  g_signal_handler_disconnect(view, handler);
  EXPECT_TRUE(std::any_of(loaded.begin(), loaded.end(), [](const std::string& uri) {
    return uri.starts_with("lanyou-res:///runtime/wml_runtime.");
  })) << "the runtime came from elsewhere";
}

// A converted page is made for its response (its nonce, the runtime of this build): the engine
// keeps none, so a deck that a site lets be cached for an hour is asked for again on every visit
// and shows with its runtime each time.
TEST_F(FilterWiringTest, AConvertedPageIsNeverServedFromTheEnginesCache) {
  add_wml("/kept.wml", wml_deck("Kept"));
  open_window(server_.url("/kept.wml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/kept.wml")));
  ASSERT_TRUE(
      load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url("/other")); }, server_.url("/other")));
  ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url("/kept.wml")); },
                                 server_.url("/kept.wml")));
  EXPECT_EQ(requests_for("/kept.wml").size(), 2u);
  std::string seen;
  EXPECT_TRUE(wait_for([&] { return (seen = evaluate_in_page("typeof window.lanyouWml")) == "object"; }, 10s)) << seen;
}

// A site whose pages name no charset and are guessed wrong is read in the charset the user
// picks from the page menu, at once and in the next run.
TEST_F(FilterWiringTest, TheEncodingChosenForASiteReplacesTheGuessAndIsRemembered) {
  test_support::TempDir profile;
  options_.places_file = profile.path() / "places.sqlite";
  // "中文" in Big5, which the guess takes for GB2312.
  add_wml("/undeclared/big5.wml", "<wml><card id=\"a\" title=\"t\"><p>\xA4\xA4\xA4\xE5</p></card></wml>");
  const std::string chinese = "\xE4\xB8\xAD\xE6\x96\x87";
  open_window(server_.url("/undeclared/big5.wml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/undeclared/big5.wml")));
  EXPECT_EQ(page_text().find(chinese), std::string::npos) << page_text();

  form_->encoding().choose("Big5");
  EXPECT_TRUE(wait_for([&] {
    return requests_for("/undeclared/big5.wml").size() == 2 && page_text().find(chinese) != std::string::npos;
  })) << page_text();

  form_.reset();
  open_window(server_.url("/undeclared/big5.wml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/undeclared/big5.wml")));
  EXPECT_TRUE(wait_for([&] { return page_text().find(chinese) != std::string::npos; })) << page_text();
}

// Adds the companion server and a routing pattern to the options. Both are set in the constructor,
// before the test body opens the window.
class RoutingWiringTest : public FilterWiringTest {
 protected:
  RoutingWiringTest() {
    // Members are initialised before the constructor body runs, so the companion already has its
    // address here.
    options_.watchdog.companion_address = companion_.authority();
    options_.routed_sites = "routed\\.example";
  }
  // Members of this class are destroyed before those of the base class. Closing the window here
  // keeps it from outliving the companion server it is set up to use.
  ~RoutingWiringTest() override { form_.reset(); }

  // Stands where the companion service would: it sees every request that is routed to it.
  test_support::OriginServer companion_{[](const test_support::Request&) { return html_page("via companion"); }};
};

TEST_F(RoutingWiringTest, ANavigationToARoutedSiteSwitchesTheUpstream) {
  open_window(server_.url("/start"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/start")));
  EXPECT_FALSE(form_->filter_proxy()->upstream().has_value());

  const std::string routed = server_.url("/page?site=routed.example");
  ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(routed); }, routed));
  ASSERT_TRUE(form_->filter_proxy()->upstream().has_value());
  EXPECT_EQ(form_->filter_proxy()->upstream()->port, companion_.port());
  ASSERT_EQ(companion_.requests().size(), 1u);
  EXPECT_NE(companion_.requests()[0].target.find("/page?site=routed.example"), std::string::npos);

  ASSERT_TRUE(
      load_in_active_tab([&] { form_->active_page()->Browser->load(server_.url("/direct")); }, server_.url("/direct")));
  EXPECT_FALSE(form_->filter_proxy()->upstream().has_value());
  EXPECT_EQ(requests_for("/direct").size(), 1u);
  EXPECT_EQ(companion_.requests().size(), 1u);
}

class CompanionDownTest : public FilterWiringTest {
 protected:
  CompanionDownTest() {
    // Nothing listens where the companion service should.
    options_.watchdog.companion_address = test_support::unused_address();
    options_.routed_sites = "routed\\.example";
  }
};

TEST_F(CompanionDownTest, ARoutedSiteThatCannotBeReachedBlamesTheCompanionNotTheSite) {
  open_window(server_.url("/start"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/start")));
  const std::string routed = server_.url("/page?site=routed.example");
  ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(routed); }, routed));
  const std::string text = page_text();
  EXPECT_NE(text.find("岚柚代理服务没有响应"), std::string::npos) << text;
  EXPECT_EQ(text.find("拒绝了连接"), std::string::npos) << text;
  EXPECT_NE(text.find("重试"), std::string::npos) << text;
  EXPECT_TRUE(requests_for("/page?site=routed.example").empty()) << "the site was never asked";

  // A site that is not routed and is down is still named as the cause.
  const std::string direct = "http://" + test_support::unused_address() + "/x";
  ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(direct); }, direct));
  EXPECT_NE(page_text().find("拒绝了连接"), std::string::npos) << page_text();
}

// A deck's call link asks first: refused, nothing is dialled; confirmed with the user's own click,
// the desktop gets the number as a tel: address.
TEST_F(FilterWiringTest, ACallLinkDialsThroughTheDesktopOnlyOnceTheUserConfirms) {
  add_wml("/call.wml", "<wml><card title=\"Call\"><p><a href=\"wtai://wp/mc;5550123\">拨打电话</a></p></card></wml>");
  test_support::UrlRecorder desktop;
  open_window(server_.url("/call.wml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/call.wml")));
  ASSERT_TRUE(wait_for([&] { return evaluate_in_page("document.querySelectorAll('.wml-card a').length") == "1"; }))
      << page_text();
  const struct {
    const char* answer;
    const char* button;
  } answers[] = {{"refused", ".wml-dialog .wml-softkey:last-child"},
                 {"confirmed", ".wml-dialog .wml-softkey:first-child"}};
  for (const auto& answer : answers) {
    SCOPED_TRACE(answer.answer);
    ASSERT_TRUE(click_in_page(".wml-card a"));
    ASSERT_TRUE(wait_for([&] {
      return evaluate_in_page("document.querySelector('.wml-dialog-text').textContent") == "拨打电话 5550123？";
    })) << page_text();
    ASSERT_TRUE(click_in_page(answer.button));
    ASSERT_TRUE(wait_for([&] { return evaluate_in_page("document.querySelectorAll('.wml-dialog').length") == "0"; }));
  }
  EXPECT_TRUE(wait_for([&] { return !desktop.opened().empty(); }));
  EXPECT_EQ(desktop.opened(), std::vector<std::string>{"tel:5550123"});
  EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/call.wml")) << "the page stays";
}

}  // namespace
}  // namespace lanyou::shell::window_tests
