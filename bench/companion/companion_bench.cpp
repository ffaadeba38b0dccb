// Measures the companion service beside tinyproxy and beside a direct fetch from the same
// loopback origin, in one run: requests per second for small replies over kept-alive
// connections, and the throughput of a 100 MB body. Start with main.
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/cpu_timing.h"
#include "service/heartbeat.h"
#include "settings/app_paths.h"
#include "settings/ini_file.h"
#include "tests/support/bare_relay.h"
#include "tests/support/child_process.h"
#include "tests/support/machine_time.h"
#include "tests/support/origin_server.h"
#include "tests/support/raw_client.h"
#include "tests/support/temp_dir.h"

namespace {

using lanyou::bench::median;

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using namespace lanyou::test_support;

constexpr std::uint64_t kLargeBody = 100ull * 1000 * 1000;
constexpr int kRounds = 9;
constexpr int kConnections = 4;
constexpr auto kRateWindow = std::chrono::milliseconds(1000);

// A client that keeps its connection alive as long as the peer does (tinyproxy closes after
// every answer, so it reconnects): to the origin with origin-form targets, or to a proxy with
// absolute-form targets.
class Client {
 public:
  Client(std::uint16_t port, std::string prefix) : socket_(io_), port_(port), prefix_(std::move(prefix)) {}

  // Fetches one path and returns its body size; the body passes through a fixed buffer. A kept
  // connection that turns out closed is replaced once, as curl does.
  std::uint64_t get(const std::string& path) {
    const bool fresh = !socket_.is_open();
    if (fresh) {
      socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port_));
      socket_.set_option(tcp::no_delay(true));
      buffer_.clear();
    }
    const std::string request = "GET " + prefix_ + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    http::response_parser<http::empty_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    beast::error_code ec;
    asio::write(socket_, asio::buffer(request), ec);
    if (!ec) http::read_header(socket_, buffer_, parser, ec);
    if (ec && !fresh) {
      socket_.close();
      return get(path);
    }
    if (ec) throw beast::system_error(ec);
    if (parser.get().result() != http::status::ok) throw std::runtime_error("unexpected status for " + path);
    std::uint64_t left = parser.content_length().value_or(0);
    const std::uint64_t total = left;
    const std::uint64_t held = std::min<std::uint64_t>(left, buffer_.size());
    buffer_.consume(held);
    left -= held;
    while (left > 0) {
      left -= socket_.read_some(asio::buffer(chunk_.data(), std::min<std::uint64_t>(chunk_.size(), left)));
    }
    if (!parser.keep_alive()) socket_.close();
    return total;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
  std::uint16_t port_;
  std::string prefix_;
  beast::flat_buffer buffer_;
  std::vector<char> chunk_ = std::vector<char>(1 << 20);
};

struct Peer {
  std::string name;
  std::uint16_t port;
  std::string prefix;  // empty for the direct fetch
  pid_t process = 0;   // the proxy's process, whose processor time is counted
};

// Processor time (user and system, all threads) a process has used so far, in milliseconds.
double cpu_ms(pid_t pid) {
  if (pid == 0) return 0;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string skip;
  for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
  long user = 0, system = 0;
  fields >> user >> system;
  return 1000.0 * static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// Processor time this process (the origin and the client) has used so far, in milliseconds.
double own_cpu_ms() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto ms = [](const timeval& t) {
    return 1000.0 * static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1000.0;
  };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Small replies per second over kConnections kept-alive connections during one window.
double requests_per_second(const Peer& peer) {
  std::atomic<std::uint64_t> done{0};
  std::atomic<bool> stop{false};
  std::mutex failure_lock;
  std::string failure;
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < kConnections; ++i) {
    threads.emplace_back([&] {
      try {
        Client client(peer.port, peer.prefix);
        while (!stop) {
          client.get("/small");
          ++done;
        }
      } catch (const std::exception& e) {
        std::lock_guard lock(failure_lock);
        failure = peer.name + ": " + e.what();
      }
    });
  }
  std::this_thread::sleep_for(kRateWindow);
  stop = true;
  for (auto& thread : threads) thread.join();
  if (!failure.empty()) throw std::runtime_error(failure);
  return static_cast<double>(done) / std::chrono::duration<double>(Clock::now() - start).count();
}

// MB/s of one 100 MB body, fetched on the peer's kept-alive connection.
double throughput(const Peer& peer, Client& client) {
  const auto start = Clock::now();
  if (client.get("/large") != kLargeBody) throw std::runtime_error("short body from " + peer.name);
  return kLargeBody / 1e6 / std::chrono::duration<double>(Clock::now() - start).count();
}

// Waits until something accepts connections on the port.
void wait_for_port(std::uint16_t port) {
  for (int i = 0; i < 500; ++i) {
    try {
      asio::io_context io;
      tcp::socket socket(io);
      socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
      return;
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  throw std::runtime_error("nothing listens on port " + std::to_string(port));
}

}  // namespace

// Measures; a failure unwinds, so the proxies started here are stopped on the way out.
int run() {
  OriginServer origin([](const Request& request) {
    if (request.target == "/large") return Response{.streamed_size = kLargeBody};
    return Response{.headers = {{"Content-Type", "text/plain"}}, .body = std::string(200, 'x')};
  });
  TempDir folder;

  // The companion, under a name of its own so nothing that ends the real service by name hits it.
  const auto companion_binary = folder.path() / "companion-bench";
  std::filesystem::copy_file(LANYOU_COMPANION_BINARY, companion_binary);
  lanyou::settings::IniFile settings(folder.path() / lanyou::settings::kSettingsFileName);
  lanyou::service::WriteHeartbeat(settings);
  const std::uint16_t companion_port = unused_port();
  ChildProcess companion(
      {companion_binary.string()},
      {{"LANYOU_COMPANION", "127.0.0.1:" + std::to_string(companion_port)}, {"LANYOU_COMPANION_GRACE_SECONDS", "3600"}},
      folder.path().string());

  const std::uint16_t tinyproxy_port = unused_port();
  const auto config = folder.write("tinyproxy.conf", "Port " + std::to_string(tinyproxy_port) +
                                                         "\nListen 127.0.0.1\nTimeout 600\nMaxClients 100\n"
                                                         "LogLevel Critical\nAllow 127.0.0.1\nDisableViaHeader Yes\n");
  ChildProcess tinyproxy({"tinyproxy", "-d", "-c", config.string()});

  wait_for_port(companion_port);
  wait_for_port(tinyproxy_port);
  const std::string absolute = "http://" + origin.authority();
  lanyou::test_support::BareRelay relay(origin.port());
  const std::vector<Peer> peers = {
      {"direct", origin.port(), ""},
      {"companion", companion_port, absolute, companion.pid()},
      {"tinyproxy", tinyproxy_port, absolute, tinyproxy.pid()},
      {"bare relay", relay.port(), ""},
  };

  // The peers take turns within every round, so a change in the machine's load meets all of them
  // alike; each ratio is the median of the rounds' ratios.
  const std::size_t n = peers.size();
  std::vector<std::vector<double>> rates(n), speeds(n), rate_ratios(n), speed_ratios(n);
  std::vector<double> cpu_small(n), requests(n), cpu_large(n);
  // The whole machine's processor time and the wall-clock time of each route's large bodies.
  std::vector<double> machine_large(n), seconds_large(n);
  // The direct fetch's own processor time and wall-clock time for the large body, to set beside
  // what a relay adds: every relay carries a second loopback hop's worth of kernel work.
  double direct_cpu = 0, direct_seconds = 0;
  std::vector<std::unique_ptr<Client>> large_clients;
  for (const auto& peer : peers) large_clients.push_back(std::make_unique<Client>(peer.port, peer.prefix));
  for (int round = 0; round < kRounds; ++round) {
    std::vector<double> rate(n), speed(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double before = cpu_ms(peers[i].process);
      rate[i] = requests_per_second(peers[i]);
      const double between = cpu_ms(peers[i].process);
      const double own_before = own_cpu_ms();
      const double machine_before = machine_busy_milliseconds();
      speed[i] = throughput(peers[i], *large_clients[i]);
      machine_large[i] += machine_busy_milliseconds() - machine_before;
      seconds_large[i] += kLargeBody / 1e6 / speed[i];
      if (i == 0) {
        direct_cpu += own_cpu_ms() - own_before;
        direct_seconds += kLargeBody / 1e6 / speed[i];
      }
      cpu_small[i] += between - before;
      requests[i] += rate[i] * std::chrono::duration<double>(kRateWindow).count();
      cpu_large[i] += cpu_ms(peers[i].process) - between;
      rates[i].push_back(rate[i]);
      speeds[i].push_back(speed[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
      rate_ratios[i].push_back(rate[i] / rate[0]);
      speed_ratios[i].push_back(speed[i] / speed[0]);
    }
  }
  std::printf("%d rounds, medians\n%-10s %14s %9s %14s %9s\n", kRounds, "peer", "small req/s", "vs direct",
              "100 MB MB/s", "vs direct");
  for (std::size_t i = 0; i < n; ++i) {
    std::printf("%-10s %14.0f %8.0f%% %14.0f %8.0f%%\n", peers[i].name.c_str(), median(rates[i]),
                100 * median(rate_ratios[i]), median(speeds[i]), 100 * median(speed_ratios[i]));
  }
  std::vector<double> rate_vs_tiny, speed_vs_tiny;
  for (int round = 0; round < kRounds; ++round) {
    rate_vs_tiny.push_back(rates[1][round] / rates[2][round]);
    speed_vs_tiny.push_back(speeds[1][round] / speeds[2][round]);
  }
  // Processor time of the proxy process itself: what it costs, whatever else the machine runs.
  for (std::size_t i = 1; i < 3; ++i) {
    std::printf("%-10s processor time: %.1f us per small request, %.0f ms per 100 MB\n", peers[i].name.c_str(),
                1000 * cpu_small[i] / requests[i], cpu_large[i] / kRounds);
  }
  std::printf("direct     processor time: %.0f ms per 100 MB (origin and client), %.1f of %ld processors busy\n",
              direct_cpu / kRounds, direct_cpu / 1000 / direct_seconds, sysconf(_SC_NPROCESSORS_ONLN));
  // A relay's share of the loopback work adds to the direct route's; even with every processor
  // busy all the time, a route can go no faster than its machine time spread over all of them.
  const int processors = online_processors();
  std::printf("100 MB body, the whole machine's processor time (every process and the kernel):\n");
  for (std::size_t i = 0; i < n; ++i) {
    const double busy = machine_large[i] / 1000 / seconds_large[i];
    std::printf("  %-10s %4.0f ms per 100 MB, %.1f of %d processors busy", peers[i].name.c_str(),
                machine_large[i] / kRounds, busy, processors);
    if (i == 0) {
      std::printf("\n");
    } else {
      std::printf("; at most %.0f%% of direct with all of them always busy\n",
                  100 * throughput_ceiling(seconds_large[0], machine_large[i]));
    }
  }
  double load[3] = {0, 0, 0};
  getloadavg(load, 3);
  std::printf("machine load average during the run: %.1f on %ld processors\n", load[0], sysconf(_SC_NPROCESSORS_ONLN));
  std::printf("companion / tinyproxy: %.1fx the requests per second, %.1fx the throughput\n", median(rate_vs_tiny),
              median(speed_vs_tiny));
  return 0;
}

int main() {
  try {
    return run();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
