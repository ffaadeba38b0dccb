// Certificate error pages in the real window, against a self-signed loopback HTTPS server: only
// the user's own click on the page's "continue" link trusts the certificate. Pages that try to
// reach that link's address themselves (by setting location, by a script's click on a link, with
// a guessed or an old key, from another tab) change nothing.
#include "tests/shell/navigation_log.h"
#include "tests/shell/shell_fixture.h"
#include "tests/shell/tls_server.h"

#include <mutex>

namespace lanyou::shell::window_tests {
namespace {

// What a page's own script does with an address as soon as the page loads.
enum class Attempt { set_location, click_link };

std::string attack_page(Attempt attempt, const std::string& target) {
  const std::string quoted = "'" + target + "'";
  if (attempt == Attempt::set_location) return "<script>location = " + quoted + ";</script>";
  return "<a id=\"go\" href=" + quoted + ">go</a><script>document.getElementById('go').click();</script>";
}

class CertificateTest : public ShellTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    std::lock_guard lock(mutex_);
    if (request.target == "/attack") return html_page("attack", attack_body_);
    return ShellTest::serve(request);
  }

  // Opens the window on the TLS server's address, where the error page stands in the first tab.
  void open_on_error_page() {
    ASSERT_TRUE(tls_.ok()) << tls_.problems();
    open_window(tls_.url());
    ASSERT_TRUE(wait_for([&] { return shows_error_page(); })) << page_text();
  }

  bool shows_error_page() { return page_text().find("此网站的安全证书不可信") != std::string::npos; }
  bool shows_real_page() { return page_text().find(TlsServer::kPageText) != std::string::npos; }

  // The address that the active error page's continue link follows.
  std::string continue_address() { return evaluate_in_page("document.getElementById('continue').href"); }

  // Loads a loopback page into the active tab whose script at once tries `target` as `attempt`
  // says, and waits until the browser has decided about that navigation.
  void attack_from_page(Attempt attempt, const std::string& target) {
    {
      std::lock_guard lock(mutex_);
      attack_body_ = attack_page(attempt, target);
    }
    const std::size_t before = std::count(log_.navigations().begin(), log_.navigations().end(), target);
    form_->active_page()->Browser->load(server_.url("/attack"));
    ASSERT_TRUE(wait_for([&] {
      return std::size_t(std::count(log_.navigations().begin(), log_.navigations().end(), target)) > before;
    })) << target;
  }

  // Whether the certificate is trusted now: a new tab on the server's address shows its page,
  // or its error page again. The new tab stays active.
  bool certificate_trusted() {
    form_->OpenTab(tls_.url());
    bool trusted = false;
    EXPECT_TRUE(wait_for([&] { return (trusted = shows_real_page()) || shows_error_page(); })) << page_text();
    return trusted;
  }

  TlsServer tls_;
  NavigationLog log_;
  std::mutex mutex_;
  std::string attack_body_;
};

TEST_F(CertificateTest, PagesInTheSameTabOrAnotherCannotGoOnForTheUser) {
  open_on_error_page();
  const std::string page_key = continue_address();
  ASSERT_TRUE(page_key.starts_with(web::WebView::kAcceptCertificateUri)) << page_key;
  ASSERT_GT(page_key.size(), std::string(web::WebView::kAcceptCertificateUri).size() + 16) << "a key follows";

  // From another tab, while the error page still stands: even its real key does nothing there.
  form_->OpenTab("about:blank");
  ASSERT_TRUE(wait_until_tab_loaded(1, "about:blank"));
  const struct {
    const char* name;
    Attempt attempt;
    std::string target;
  } elsewhere[] = {
      {"location=, the bare address", Attempt::set_location, web::WebView::kAcceptCertificateUri},
      {"location=, the page's key", Attempt::set_location, page_key},
      {"a script's click, the page's key", Attempt::click_link, page_key},
  };
  for (const auto& c : elsewhere) attack_from_page(c.attempt, c.target);
  EXPECT_FALSE(certificate_trusted()) << "another tab";

  // In the error page's own tab, once a later page stands there: the page's key is dead now.
  form_->activate_action("win.select-tab(0)");
  for (const auto& c : elsewhere) attack_from_page(c.attempt, c.target);
  EXPECT_FALSE(certificate_trusted()) << "a later page in the same tab";
}

TEST_F(CertificateTest, OnlyTheUsersClickOnTheCurrentPagesLinkGoesOn) {
  open_on_error_page();
  const std::string old_key = continue_address();
  // The same address again: a new error page with a new key.
  form_->active_page()->Browser->load(tls_.url());
  ASSERT_TRUE(wait_for([&] { return shows_error_page() && continue_address() != old_key; })) << page_text();
  const std::string key = continue_address();
  const std::string guessed =
      std::string(web::WebView::kAcceptCertificateUri) + "?key=00000000000000000000000000000000";

  // A click on the error page itself, counted as the user's (a script the test runs in the
  // page), that follows a link with an old or a guessed key, or sets location with the right one.
  const struct {
    const char* name;
    std::string script;
    std::string target;
  } on_page[] = {
      {"a link with the old key",
       "const a = document.createElement('a'); a.href = '" + old_key + "'; document.body.append(a); a.click();",
       old_key},
      {"a link with a guessed key",
       "const a = document.createElement('a'); a.href = '" + guessed + "'; document.body.append(a); a.click();",
       guessed},
      {"location= with the key", "location = '" + key + "';", key},
  };
  for (const auto& c : on_page) {
    const std::size_t before = std::count(log_.navigations().begin(), log_.navigations().end(), c.target);
    evaluate_in_page("(() => { " + c.script + " return 1; })()");
    ASSERT_TRUE(wait_for([&] {
      return std::size_t(std::count(log_.navigations().begin(), log_.navigations().end(), c.target)) > before;
    })) << c.name;
  }
  EXPECT_FALSE(certificate_trusted());

  // The user's own click on the link of the error page in front goes on, and the page loads.
  form_->activate_action("win.select-tab(0)");
  ASSERT_TRUE(shows_error_page()) << page_text();
  ASSERT_TRUE(click_in_page("#continue"));
  EXPECT_TRUE(wait_for([&] { return shows_real_page(); })) << page_text() << tls_.problems();
  // For this host, for the rest of the run: other tabs reach it too now.
  EXPECT_TRUE(certificate_trusted());
}

}  // namespace
}  // namespace lanyou::shell::window_tests
