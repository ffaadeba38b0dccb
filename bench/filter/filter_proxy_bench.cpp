// Measures what the filtering proxy costs: the latency it adds to small replies, its throughput
// on a 100 MB body, and the time to serve a typical converted WML page, each side by side with
// a direct fetch from the same loopback origin in one run. Start with main.
#include "conversion/wml_converter.h"
#include "deck/deck_recovery.h"
#include "filter/filter_proxy.h"
#include "runtime/runtime_elements.h"
#include "tests/support/bare_relay.h"
#include "tests/support/corpus.h"
#include "tests/support/machine_time.h"
#include "tests/support/origin_server.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;
using lanyou::test_support::OriginServer;
using lanyou::test_support::Request;
using lanyou::test_support::Response;

constexpr std::uint64_t kLargeBody = 100ull * 1000 * 1000;
constexpr int kRounds = 10;
constexpr int kSmallPerRound = 500;
constexpr int kPagePerRound = 200;
constexpr int kLargeRuns = 9;

// One kept-alive HTTP/1.1 connection, either to the origin (origin-form targets) or to the
// proxy (absolute-form targets).
class Client {
 public:
  Client(std::uint16_t port, std::string target_prefix) : socket_(io_), prefix_(std::move(target_prefix)) {
    socket_.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    socket_.set_option(tcp::no_delay(true));
  }

  // Fetches one path and returns the body size; the body passes through a fixed buffer.
  std::uint64_t get(const std::string& path) {
    http::request<http::empty_body> request(http::verb::get, prefix_ + path, 11);
    request.set(http::field::host, "127.0.0.1");
    http::write(socket_, request);
    http::response_parser<http::empty_body> parser;
    parser.body_limit(std::numeric_limits<std::uint64_t>::max());
    http::read_header(socket_, buffer_, parser);
    // Every reply here has a Content-Length: the body is read straight from the socket into a
    // fixed buffer, so the client's own cost stays as small as it can be on both routes.
    const std::uint64_t length = parser.content_length().value_or(0);
    std::uint64_t total = std::min<std::uint64_t>(buffer_.size(), length);
    buffer_.consume(static_cast<std::size_t>(total));
    while (total < length) {
      const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(chunk_.size(), length - total));
      total += socket_.read_some(asio::buffer(chunk_.data(), wanted));
    }
    if (parser.get().result() != http::status::ok) throw std::runtime_error("unexpected status for " + path);
    return total;
  }

 private:
  asio::io_context io_;
  tcp::socket socket_;
  std::string prefix_;
  beast::flat_buffer buffer_;
  std::vector<char> chunk_ = std::vector<char>(256 * 1024);
};

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[index];
}

// Times each call of fetch in microseconds.
void time_requests(Client& client, const std::string& path, int count, std::vector<double>& into) {
  for (int i = 0; i < count; ++i) {
    const auto start = Clock::now();
    client.get(path);
    into.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
}

// The corpus page of median size: a typical WAP page.
std::string typical_corpus_page(std::string& name) {
  std::vector<std::pair<std::uintmax_t, fs::path>> pages;
  for (const auto& path : lanyou::test_support::corpus_pages()) pages.emplace_back(fs::file_size(path), path);
  if (pages.empty()) throw std::runtime_error(lanyou::test_support::missing_corpus_message());
  std::sort(pages.begin(), pages.end());
  const fs::path& path = pages.at(pages.size() / 2).second;
  name = path.filename().string();
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main() {
  std::string page_name;
  const std::string page = typical_corpus_page(page_name);
  const std::string small(100, 's');
  OriginServer origin([&](const Request& request) {
    if (request.target == "/small") return Response{.headers = {{"Content-Type", "text/html"}}, .body = small};
    if (request.target == "/page.wml") return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = page};
    if (request.target == "/page.html") return Response{.headers = {{"Content-Type", "text/html"}}, .body = page};
    return Response{.headers = {{"Content-Type", "application/octet-stream"}}, .streamed_size = kLargeBody};
  });

  const fs::path cache = fs::temp_directory_path() / ("lanyou-bench-cache-" + std::to_string(::getpid()));
  lanyou::filter::FilterProxyOptions options;
  // As in the browser: converted pages link the style sheet and load the runtime's scripts from
  // the browser's own resource scheme.
  options.exe_path_url = "lanyou-res:///";
  options.runtime_script_base = "lanyou-res:///";
  options.cache_folder = cache;
  lanyou::filter::FilterProxy proxy(std::move(options));
  proxy.start();

  Client direct(origin.port(), "");
  Client proxied(proxy.port(), origin.url(""));
  // The ceiling for any relay on this machine: one that parses nothing.
  lanyou::test_support::BareRelay bare_relay(origin.port());
  Client relayed(bare_relay.port(), "");

  // Small replies: rounds alternate between the two routes, so drift in the machine's load
  // falls on both alike.
  std::vector<double> small_direct, small_proxied, page_direct, page_passed, page_converted, page_extra;
  for (int round = 0; round < kRounds; ++round) {
    time_requests(direct, "/small", kSmallPerRound, small_direct);
    time_requests(proxied, "/small", kSmallPerRound, small_proxied);
    time_requests(direct, "/page.wml", kPagePerRound, page_direct);
    // The page as text/html and converted take turns request by request, so that each
    // converted request has a passed one right beside it.
    for (int i = 0; i < kPagePerRound; ++i) {
      time_requests(proxied, "/page.html", 1, page_passed);
      time_requests(proxied, "/page.wml", 1, page_converted);
      page_extra.push_back(page_converted.back() - page_passed.back());
    }
  }

  // Each run fetches the body directly, through the proxy and through the bare relay, one right
  // after the other; the ratios within each run are what count, so slow drifts in load cancel out.
  // Beside the rates, each route's wall-clock time and the whole machine's processor time.
  std::vector<double> rate_direct, rate_proxied, rate_relayed, ratio_proxied, ratio_relayed;
  double direct_seconds = 0, machine_direct = 0, machine_proxied = 0, machine_relayed = 0;
  for (int run = 0; run < kLargeRuns; ++run) {
    for (auto [route, rates, machine] : {std::tuple{&direct, &rate_direct, &machine_direct},
                                         {&proxied, &rate_proxied, &machine_proxied},
                                         {&relayed, &rate_relayed, &machine_relayed}}) {
      const double machine_before = lanyou::test_support::machine_busy_milliseconds();
      const auto start = Clock::now();
      const auto bytes = route->get("/large");
      const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
      *machine += lanyou::test_support::machine_busy_milliseconds() - machine_before;
      if (route == &direct) direct_seconds += seconds;
      rates->push_back(static_cast<double>(bytes) / 1e6 / seconds);
    }
    ratio_proxied.push_back(rate_proxied.back() / rate_direct.back());
    ratio_relayed.push_back(rate_relayed.back() / rate_direct.back());
  }

  // The page's conversion alone, and with what the runtime adds: the recovered deck and its
  // element (the script references included), all of which the filter does for each page.
  std::vector<double> convert_only, convert_with_deck;
  for (int i = 0; i < kRounds * kPagePerRound; ++i) {
    const auto start = Clock::now();
    const auto converted = lanyou::conversion::ConvertWmlPage(page, "lanyou-res:///");
    const auto converted_at = Clock::now();
    if (const auto deck = lanyou::deck::recover_deck(page, converted.PageCharset)) {
      lanyou::runtime::runtime_elements(*deck, "lanyou-res:///");
    }
    convert_only.push_back(std::chrono::duration<double, std::micro>(converted_at - start).count());
    convert_with_deck.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }

  std::printf("Small replies (%zu bytes, kept alive), %d requests per route, microseconds:\n", small.size(),
              kRounds * kSmallPerRound);
  std::printf("  %-28s median %8.1f   p99 %8.1f\n", "direct", percentile(small_direct, 0.5),
              percentile(small_direct, 0.99));
  std::printf("  %-28s median %8.1f   p99 %8.1f\n", "through the filtering proxy", percentile(small_proxied, 0.5),
              percentile(small_proxied, 0.99));
  std::printf("  %-28s median %8.1f   p99 %8.1f   (target: median under 300)\n", "added by the proxy",
              percentile(small_proxied, 0.5) - percentile(small_direct, 0.5),
              percentile(small_proxied, 0.99) - percentile(small_direct, 0.99));
  std::printf("Large body (%llu MB, %d runs of each route), MB/s:\n",
              static_cast<unsigned long long>(kLargeBody / 1000000), kLargeRuns);
  std::printf(
      "  direct median %.0f, through the proxy median %.0f: median ratio %.0f%% of direct (target: at least 90%%)\n",
      percentile(rate_direct, 0.5), percentile(rate_proxied, 0.5), 100.0 * percentile(ratio_proxied, 0.5));
  std::printf("  through a bare splice relay median %.0f: median ratio %.0f%% of direct\n",
              percentile(rate_relayed, 0.5), 100.0 * percentile(ratio_relayed, 0.5));
  std::printf(
      "  the whole machine's processor time per 100 MB: direct %.0f ms, through the proxy %.0f ms, through the\n"
      "  bare relay %.0f ms; with all %d processors always busy, at most %.0f%% and %.0f%% of direct\n",
      machine_direct / kLargeRuns, machine_proxied / kLargeRuns, machine_relayed / kLargeRuns,
      lanyou::test_support::online_processors(),
      100 * lanyou::test_support::throughput_ceiling(direct_seconds, machine_proxied),
      100 * lanyou::test_support::throughput_ceiling(direct_seconds, machine_relayed));
  std::printf("Typical WML page (%s, %zu bytes), %d requests each, median microseconds:\n", page_name.c_str(),
              page.size(), kRounds * kPagePerRound);
  std::printf("  %-36s %8.1f\n", "direct, unconverted", percentile(page_direct, 0.5));
  std::printf("  %-36s %8.1f\n", "through the proxy as text/html", percentile(page_passed, 0.5));
  std::printf("  %-36s %8.1f\n", "through the proxy, converted", percentile(page_converted, 0.5));
  std::printf("  %-36s %8.1f\n", "conversion alone", percentile(convert_only, 0.5));
  std::printf("  %-36s %8.1f\n", "conversion with the deck element", percentile(convert_with_deck, 0.5));
  // The converted route's extra time beside the work it cannot avoid, the conversion with its deck
  // element, measured in the same run.
  const double extra = percentile(page_extra, 0.5);
  const double anchor = percentile(convert_with_deck, 0.5);
  std::printf("  %-36s %8.1f   (median of each pair's difference)\n", "converted minus text/html", extra);
  std::printf(
      "  (converted minus text/html) / (conversion with the deck element) = %.2f"
      "   (target: at most %.2f, the conversion with its deck + 5 us)\n",
      extra / anchor, (anchor + 5) / anchor);

  proxy.stop();
  std::error_code ec;
  fs::remove_all(cache, ec);
  return 0;
}
