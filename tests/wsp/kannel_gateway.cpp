// Kannel's configuration for a loopback gateway that does WAP only, and the start-up wait.
#include "tests/wsp/kannel_gateway.h"

#include "wsp/client.h"

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <variant>

namespace lanyou::wsp::kannel_tests {
namespace {

using namespace std::chrono_literals;

// A TCP port on loopback that nothing listens on right now.
std::uint16_t free_tcp_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// The core group takes UDP (the WDP ports) and the admin port on loopback only and admits only
// loopback clients; the admin and box ports are free ones (Kannel 1.4.5 binds the box port on
// every address, with no setting to narrow it; box-allow-ip admits loopback only). No SMS
// groups: the gateway does WAP only. The push proxy's group, when asked for: Kannel 1.4.5 binds
// its HTTP port on every address too, so ppg-allow-ip admits loopback only, and trusted-pi lets
// any such push initiator in without a user name.
std::string configuration(const std::filesystem::path& folder, std::uint16_t ppg_port, int log_level) {
  const std::string logs = folder.string();
  return "group = core\n"
         "admin-port = " +
         std::to_string(free_tcp_port()) +
         "\n"
         "admin-interface = \"127.0.0.1\"\n"
         "admin-password = lanyou-test\n"
         "wapbox-port = " +
         std::to_string(free_tcp_port()) +
         "\n"
         "box-allow-ip = \"127.0.0.1\"\n"
         "wdp-interface-name = \"127.0.0.1\"\n"
         "udp-allow-ip = \"127.0.0.1\"\n"
         "udp-deny-ip = \"*.*.*.*\"\n"
         "log-file = \"" +
         logs +
         "/bearerbox.log\"\n"
         "log-level = " +
         std::to_string(log_level) +
         "\n"
         "\n"
         "group = wapbox\n"
         "bearerbox-host = 127.0.0.1\n"
         "log-file = \"" +
         logs +
         "/wapbox.log\"\n"
         "log-level = " +
         std::to_string(log_level) +
         "\n"
         "syslog-level = none\n" +
         (ppg_port == 0 ? std::string()
                        : "\ngroup = ppg\n"
                          "ppg-port = " +
                              std::to_string(ppg_port) +
                              "\n"
                              "ppg-url = " +
                              kPpgPath +
                              "\n"
                              "concurrent-pushes = 10\n"
                              "trusted-pi = true\n"
                              "ppg-allow-ip = \"127.0.0.1\"\n"
                              "ppg-deny-ip = \"*.*.*.*\"\n");
}

// How long a start waits for another gateway to let the fixed UDP ports go.
constexpr auto kPortsWait = 120s;

// True when nothing holds UDP 127.0.0.1:9200 and 9201 at the moment (both bind, and are let go).
bool wap_ports_free() {
  bool free = true;
  for (const std::uint16_t port : {kConnectionlessPort, kConnectionOrientedPort}) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    free = free && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
  }
  return free;
}

void end(std::unique_ptr<test_support::ChildProcess>& box) {
  if (!box) return;
  if (box->running()) {
    box->send_signal(SIGTERM);
    box->wait_for_exit(5s);
  }
  box.reset();  // SIGKILL if it still runs
}

std::string tail(const std::string& text, std::size_t size = 3000) {
  return text.size() > size ? text.substr(text.size() - size) : text;
}

}  // namespace

std::string deck(const std::string& title, const std::string& text) {
  return "<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
         "\"http://www.wapforum.org/DTD/wml_1.1.xml\">\n<wml><card id=\"c\" title=\"" +
         title + "\"><p>" + text + "</p></card></wml>\n";
}

bool KannelGateway::installed() { return std::filesystem::exists(kBearerbox) && std::filesystem::exists(kWapbox); }

std::unique_ptr<KannelGateway> KannelGateway::start(std::string& error, KannelOptions options) {
  std::unique_ptr<KannelGateway> gateway(new KannelGateway);
  if (options.push_proxy) gateway->ppg_port_ = free_tcp_port();
  const std::string config =
      gateway->folder_
          .write("kannel.conf", configuration(gateway->folder_.path(), gateway->ppg_port_, options.log_level))
          .string();
  // Another run's gateway may hold the fixed UDP ports for a while: wait for them, and start
  // again when bearerbox could not bind them, until this deadline.
  const auto ports_deadline = std::chrono::steady_clock::now() + kPortsWait;
  for (;;) {
    while (!wap_ports_free() && std::chrono::steady_clock::now() < ports_deadline) std::this_thread::sleep_for(250ms);
    const Started started = gateway->start_boxes(config, error);
    if (started == Started::ready) return gateway;
    if (started == Started::failed || std::chrono::steady_clock::now() >= ports_deadline) return nullptr;
    gateway->stop();
  }
}

KannelGateway::Started KannelGateway::start_boxes(const std::string& config, std::string& error) {
  bearerbox_ = std::make_unique<test_support::ChildProcess>(std::vector<std::string>{kBearerbox, config});
  std::this_thread::sleep_for(200ms);  // the box port must be open before wapbox connects
  wapbox_ = std::make_unique<test_support::ChildProcess>(std::vector<std::string>{kWapbox, config});
  // Ready once a connectionless request comes back: here, Kannel's 502 for a port where no
  // origin listens.
  FetchOptions probe;
  probe.connectionless = true;
  probe.timeout = 1s;
  probe.timers = {.retry_interval_ms = 250, .max_retransmissions = 3};
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (!bearerbox_->running() || !wapbox_->running()) {
      error = "a Kannel box exited at start-up (is another gateway using UDP ports 9200-9201?)\n" + logs();
      return !bearerbox_->running() && !wap_ports_free() ? Started::ports_taken : Started::failed;
    }
    if (std::holds_alternative<FetchResponse>(fetch("http://127.0.0.1:1/", "GET", {}, {}, probe)))
      return Started::ready;
    std::this_thread::sleep_for(100ms);
  }
  error = "the Kannel gateway did not answer within 20 s\n" + logs();
  return Started::failed;
}

KannelGateway::~KannelGateway() { stop(); }

void KannelGateway::stop_wapbox() { end(wapbox_); }

void KannelGateway::stop() {
  end(wapbox_);
  end(bearerbox_);
}

std::string KannelGateway::logs() const {
  return "--- bearerbox.log\n" + tail(folder_.read("bearerbox.log")) + "\n--- wapbox.log\n" +
         tail(folder_.read("wapbox.log"));
}

bool KannelGateway::logged(const std::string& text) const {
  return folder_.read("bearerbox.log").find(text) != std::string::npos ||
         folder_.read("wapbox.log").find(text) != std::string::npos;
}

void WithKannelGateway::SetUp() {
  if (!KannelGateway::installed()) {
    GTEST_SKIP() << "Kannel is not installed (" << kBearerbox << " missing); scripts/install-deps.sh installs it";
  }
  std::string error;
  gateway_ = KannelGateway::start(error);
  ASSERT_TRUE(gateway_) << error;
}

}  // namespace lanyou::wsp::kannel_tests
