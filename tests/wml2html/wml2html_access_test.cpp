// Who may use wml2html's proxy and where it leads them: the rules read from the command line,
// and the real program with clients on this machine and on another, a network namespace joined
// to this one by a virtual cable. Start with AccessRulesFor.
#include "wml2html/proxy_mode.h"

#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"
#include "tests/wml2html/running_proxy.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <thread>

namespace lanyou::wml2html {
namespace {

using namespace std::chrono_literals;

TEST(AccessRulesFor, NeedsAllowedNetworksBeyondLoopbackAndOpensTunnelsTo443AndThePortsListed) {
  const struct {
    const char* name;
    const char* listen;
    std::vector<std::string> allow_from;
    std::vector<std::string> connect_ports;
    bool accepted;
    std::size_t networks;
    std::vector<std::uint16_t> ports;
  } cases[] = {
      {"loopback alone", "8080", {}, {}, true, 0, {443}},
      {"IPv6 loopback alone", "[::1]:8080", {}, {}, true, 0, {443}},
      {"every address without --allow-from", "0.0.0.0:8080", {}, {}, false, 0, {}},
      {"every IPv6 address without --allow-from", "[::]:8080", {}, {}, false, 0, {}},
      {"one interface without --allow-from", "192.0.2.7:8080", {}, {}, false, 0, {}},
      {"repeated and listed networks",
       "0.0.0.0:8080",
       {"192.168.1.0/24, 10.0.0.1", "2001:db8::/32"},
       {},
       true,
       3,
       {443}},
      {"listed ports, one of them 443 again", "8080", {}, {"8443,443", " 563 "}, true, 0, {443, 8443, 563}},
      {"prefix too long", "0.0.0.0:1", {"10.0.0.0/33"}, {}, false, 0, {}},
      {"prefix missing after the slash", "0.0.0.0:1", {"10.0.0.0/"}, {}, false, 0, {}},
      {"a host name", "0.0.0.0:1", {"example.com"}, {}, false, 0, {}},
      {"port 0", "8080", {}, {"0"}, false, 0, {}},
      {"port too big", "8080", {}, {"65536"}, false, 0, {}},
      {"no number", "8080", {}, {"https"}, false, 0, {}},
  };
  for (const auto& c : cases) {
    const auto listen = parse_listen_address(c.listen);
    ASSERT_TRUE(listen.has_value()) << c.name;
    const auto rules = access_rules_for(*listen, {c.listen, "", c.allow_from, c.connect_ports});
    ASSERT_EQ(rules.has_value(), c.accepted) << c.name;
    if (!rules) continue;
    EXPECT_TRUE(rules->shield_own_host) << c.name;
    EXPECT_EQ(rules->clients.size(), c.networks) << c.name;
    EXPECT_EQ(rules->connect_ports, c.ports) << c.name;
  }
}

TEST(Wml2htmlAccess, RefusesToListenBeyondLoopbackWithoutAllowFrom) {
  const auto result = test_support::run_process({LANYOU_WML2HTML, "--proxy", "0.0.0.0:0"});
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_NE(result.err.find("--allow-from"), std::string::npos) << result.err;
}

// "CODE CONNECT-CODE" of one curl request (000 for none), and its exit status.
struct Outcome {
  int exit_code;
  std::string codes;
};

Outcome curl_codes(std::vector<std::string> argv) {
  argv.insert(argv.end(), {"-s", "-o", "/dev/null", "--max-time", "10", "-w", "%{http_code} %{http_connect}"});
  const auto result = test_support::run_process(argv, 20s);
  return {result.exit_code, result.out};
}

// On loopback, a tunnel goes to 443 and the ports listed only; this machine's own clients reach
// its loopback services.
TEST(Wml2htmlAccess, TunnelsOnlyTo443AndTheListedPorts) {
  test_support::OriginServer origin;
  const std::string port = std::to_string(origin.port());
  const struct {
    const char* name;
    std::vector<std::string> arguments;
    const char* codes;
  } cases[] = {
      {"port not listed", {}, "000 403"},
      {"port listed", {"--connect-ports", "443," + port}, "200 200"},
  };
  for (const auto& c : cases) {
    RunningProxy proxy(c.arguments);
    const std::string through = proxy.address();
    ASSERT_FALSE(through.empty()) << c.name;
    const Outcome outcome = curl_codes({"curl", "-p", "-x", through, origin.url("/")});
    EXPECT_EQ(outcome.codes, c.codes) << c.name;
    EXPECT_EQ(proxy.stop(), 0) << c.name;
  }
  EXPECT_EQ(origin.requests().size(), 1u);
}

// A network namespace with one end of a virtual cable (veth) whose other end is on this host:
// machines that are not this one, on addresses of the benchmarking range 198.18.0.0/15 that no
// real network uses. Made and removed with iproute2; ok() is false when that is not permitted.
class OtherMachine {
 public:
  OtherMachine() {
    const int id = static_cast<int>(::getpid());
    name_ = "lanyou-" + std::to_string(id);
    host_link_ = "lyh" + std::to_string(id % 1000000);
    const std::string net = "198." + std::to_string(18 + (id / 256) % 2) + "." + std::to_string(id % 256) + ".";
    host_address_ = net + "1";
    addresses_ = {net + "2", net + "3"};
    const std::string peer = "lyc" + std::to_string(id % 1000000);
    const std::vector<std::vector<std::string>> steps = {
        {"ip", "netns", "add", name_},
        {"ip", "link", "add", host_link_, "type", "veth", "peer", "name", peer},
        {"ip", "link", "set", peer, "netns", name_},
        {"ip", "addr", "add", host_address_ + "/24", "dev", host_link_},
        {"ip", "link", "set", host_link_, "up"},
        {"ip", "-n", name_, "addr", "add", addresses_[0] + "/24", "dev", peer},
        {"ip", "-n", name_, "addr", "add", addresses_[1] + "/24", "dev", peer},
        {"ip", "-n", name_, "link", "set", peer, "up"},
        {"ip", "-n", name_, "link", "set", "lo", "up"},
    };
    for (const auto& step : steps) {
      const auto result = test_support::run_process(step, 10s);
      if (result.exit_code != 0) {
        failure_ = "cannot make a network namespace (" + step[0] + " " + step[1] + " " + step[2] + ": " + result.err +
                   "); this test needs the rights of root";
        return;
      }
    }
    ok_ = true;
  }
  ~OtherMachine() {
    test_support::run_process({"ip", "link", "del", host_link_}, 10s);
    test_support::run_process({"ip", "netns", "del", name_}, 10s);
  }
  OtherMachine(const OtherMachine&) = delete;
  OtherMachine& operator=(const OtherMachine&) = delete;

  bool ok() const { return ok_; }
  const std::string& failure() const { return failure_; }
  // This host's end of the cable.
  const std::string& host_address() const { return host_address_; }
  // The other machine's two addresses.
  const std::string& address(std::size_t i) const { return addresses_[i]; }
  // The command line run on the other machine.
  std::vector<std::string> run(std::vector<std::string> argv) const {
    argv.insert(argv.begin(), {"ip", "netns", "exec", name_});
    return argv;
  }

 private:
  std::string name_, host_link_, host_address_;
  std::vector<std::string> addresses_;
  bool ok_ = false;
  std::string failure_;
};

// The proxy on this host's end of the cable, used from the other machine: only its allowed
// address gets in, it reaches the other machine's web servers (tunnels to the listed port only),
// and none of this host's own addresses, loopback or not, by address or by name.
TEST(Wml2htmlAccess, OtherMachinesNeedAllowFromAndNeverReachThisHostItself) {
  const OtherMachine other;
  if (!other.ok()) GTEST_SKIP() << other.failure();
  test_support::TempDir site;
  site.write("index.html", "from the other machine");
  const std::string web = other.address(0);
  std::vector<std::unique_ptr<test_support::ChildProcess>> servers;
  for (const char* port : {"8080", "8081"}) {
    servers.push_back(std::make_unique<test_support::ChildProcess>(
        other.run({"python3", "-m", "http.server", "--bind", web, port, "--directory", site.path().string()})));
  }
  test_support::OriginServer local_only;
  RunningProxy proxy({"--allow-from", web + "/32", "--connect-ports", "8080"}, other.host_address() + ":0");
  const std::string through = proxy.address();
  ASSERT_FALSE(through.empty());
  const std::string proxy_port = through.substr(through.rfind(':') + 1);

  const auto from = [&](const std::string& source, std::vector<std::string> arguments) {
    std::vector<std::string> argv = {"curl", "--interface", source, "-x", through};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return curl_codes(other.run(argv));
  };
  // The servers and the cable are ready once a plain request through the proxy gets through.
  const std::string page = "http://" + web + ":8080/index.html";
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (from(web, {page}).codes != "200 000" && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(100ms);
  }

  const struct {
    const char* name;
    std::string source;
    std::vector<std::string> arguments;
    const char* codes;
  } cases[] = {
      {"allowed machine, plain request", web, {page}, "200 000"},
      {"allowed machine, tunnel to a listed port", web, {"-p", page}, "200 200"},
      {"tunnel to a port not listed", web, {"-p", "http://" + web + ":8081/index.html"}, "000 403"},
      {"this host's loopback", web, {local_only.url("/")}, "403 000"},
      {"this host's loopback by name", web, {"http://localhost:" + std::to_string(local_only.port()) + "/"}, "403 000"},
      {"this host's loopback as IPv6",
       web,
       {"http://[::ffff:127.0.0.1]:" + std::to_string(local_only.port()) + "/"},
       "403 000"},
      {"the proxy's own address", web, {"http://" + other.host_address() + ":" + proxy_port + "/"}, "403 000"},
      {"tunnel to this host's loopback on a listed port", web, {"-p", "http://127.0.0.1:8080/"}, "000 403"},
      {"machine outside --allow-from", other.address(1), {page}, "000 000"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = from(c.source, c.arguments);
    EXPECT_EQ(outcome.codes, c.codes) << c.name;
  }
  EXPECT_TRUE(local_only.requests().empty()) << "a client of another machine reached this host's loopback";
  EXPECT_EQ(proxy.stop(), 0);
  EXPECT_NE(proxy.process().stderr_text().find("refused a client from " + other.address(1)), std::string::npos)
      << proxy.process().stderr_text();
}

}  // namespace
}  // namespace lanyou::wml2html
