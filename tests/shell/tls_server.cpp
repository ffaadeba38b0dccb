// The self-signed loopback HTTPS server: openssl makes the certificate, a Python script serves.
// Start with the constructor.
#include "tests/shell/tls_server.h"

#include "tests/support/raw_client.h"

#include <chrono>
#include <thread>

namespace lanyou::shell::window_tests {
namespace {

using namespace std::chrono_literals;

// Answers every GET with one small page on a thread per connection; ends itself after a minute.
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

}  // namespace

// Works in two steps, certificate first and server second, because the script loads both files
// before it listens. When openssl fails the constructor returns early: server_ stays null, url_
// stays empty and ok_ keeps its initial false.
TlsServer::TlsServer() {
  const std::string cert = (folder_.path() / "cert.pem").string();
  const std::string key = (folder_.path() / "key.pem").string();
  // -nodes leaves the key unencrypted, so Python's load_cert_chain can read it without asking for
  // a passphrase.
  const auto made = test_support::run_process({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1",
                                               "-subj", "/CN=127.0.0.1", "-keyout", key, "-out", cert});
  if (made.exit_code != 0) {
    made_errors_ = made.err;
    return;
  }
  const std::uint16_t port = test_support::unused_port();
  server_ = std::make_unique<test_support::ChildProcess>(
      std::vector<std::string>{"python3", "-c", kTlsServer, std::to_string(port), cert, key});
  // Waits up to 200 × 50 ms, about ten seconds. The script prints the word after the socket is
  // bound and wrapped in TLS, so a client that connects from then on is answered.
  for (int i = 0; i < 200 && server_->stdout_text().find("listening") == std::string::npos; ++i) {
    std::this_thread::sleep_for(50ms);
  }
  url_ = "https://127.0.0.1:" + std::to_string(port) + "/";
  // The loop also ends when its turns run out, so the output is checked once more. url_ is set
  // either way; ok() is what tells a caller whether to use it.
  ok_ = server_->stdout_text().find("listening") != std::string::npos;
}

// server_ is null when openssl failed, and then openssl's own errors are the whole answer.
std::string TlsServer::problems() const { return made_errors_ + (server_ ? server_->stderr_text() : ""); }

}  // namespace lanyou::shell::window_tests
