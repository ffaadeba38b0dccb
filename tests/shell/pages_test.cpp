// The browser's own pages in the real window: the Chinese pages that explain a refused port,
// an unknown host and an untrusted certificate (with going on to that host), the built-in
// start page, and the Accept header that a loopback origin sees.
#include "tests/shell/shell_fixture.h"

#include "tests/support/child_process.h"
#include "tests/support/raw_client.h"
#include "tests/support/temp_dir.h"

#include <thread>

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

// A loopback HTTPS server with the given certificate, answering every GET with one small page
// on a thread per connection; it ends itself after a minute.
constexpr const char* kTlsServer = R"(
import http.server, os, ssl, sys, threading
class Page(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"<html><body>the page behind the certificate</body></html>"
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
    def log_message(self, *args):
        pass
server = http.server.ThreadingHTTPServer(("127.0.0.1", int(sys.argv[1])), Page)
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(sys.argv[2], sys.argv[3])
server.socket = context.wrap_socket(server.socket, server_side=True, do_handshake_on_connect=False)
threading.Timer(60, os._exit, [0]).start()
print("listening", flush=True)
server.serve_forever()
)";

TEST_F(PagesTest, AnUntrustedCertificateIsExplainedAndCanBeAcceptedForTheSession) {
  // A self-signed certificate, made by openssl for this test.
  test_support::TempDir folder;
  const std::string cert = (folder.path() / "cert.pem").string();
  const std::string key = (folder.path() / "key.pem").string();
  const auto made = test_support::run_process({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                              "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
  ASSERT_EQ(made.exit_code, 0) << made.err;
  const std::uint16_t port = test_support::unused_port();
  test_support::ChildProcess server({"python3", "-c", kTlsServer, std::to_string(port), cert, key});
  for (int i = 0; i < 200 && server.stdout_text().find("listening") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  const std::string url = "https://127.0.0.1:" + std::to_string(port) + "/";

  open_window(url);
  ASSERT_TRUE(wait_for([&] { return page_text().find("安全证书") != std::string::npos; })) << page_text();
  const std::string text = page_text();
  EXPECT_NE(text.find("证书不是由受信任的机构签发的"), std::string::npos) << text;
  EXPECT_NE(text.find("仍然继续访问 127.0.0.1"), std::string::npos) << text;

  // Going on trusts the certificate for this host until the program ends, and loads the page.
  form_->active_page()->Browser->evaluate_javascript("document.getElementById('continue').click()",
                                                    [](std::optional<std::string>) {});
  EXPECT_TRUE(wait_for([&] { return page_text().find("the page behind the certificate") != std::string::npos; }))
      << page_text() << server.stderr_text();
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
