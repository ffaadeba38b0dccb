// One deck through the real Kannel gateway on loopback, per transaction: this client's fetch (a
// WSP session: Connect, Get, Disconnect, on WTP) beside Kannel's test client fakewap doing the
// same transactions, in alternating rounds of one run: wall-clock time per transaction (the
// gateway's and the origin's time as much as the client's), and the client's own processor time
// per transaction (this thread's; fakewap's as a child process's). fakewap's figures include its
// own start-up, spread over a whole round. Start with main.
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <variant>
#include <optional>
#include <vector>

#include "bench/cpu_timing.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/wsp/kannel_gateway.h"
#include "wsp/client.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using lanyou::bench::median;

constexpr const char* kFakewap = "/usr/lib/kannel/test/fakewap";
constexpr int kRounds = 5;
constexpr int kTransactions = 40;  // per round and client

const std::string kDeck =
    "<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
    "\"http://www.wapforum.org/DTD/wml_1.1.xml\">\n<wml><card id=\"home\" title=\"Lanyou\"><p>Hello through the "
    "gateway<br/><a href=\"#next\">Next</a></p></card><card id=\"next\" title=\"Next\"><p>Second "
    "card</p></card></wml>\n";

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Processor time used by the children that have ended, in seconds.
double children_seconds() {
  rusage usage{};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Seconds per transaction: wall-clock and processor time.
struct PerTransaction {
  double wall = 0;
  double cpu = 0;
};

// Seconds per transaction of this client: kTransactions fetches one after another; nothing
// when one fails.
std::optional<PerTransaction> ours(const std::string& url) {
  lanyou::wsp::FetchOptions options;
  options.timeout = 10s;
  const double cpu_start = lanyou::bench::thread_seconds();
  const auto start = Clock::now();
  for (int i = 0; i < kTransactions; ++i) {
    const auto fetched = lanyou::wsp::fetch(url, "GET", {}, {}, options);
    if (const auto* error = std::get_if<lanyou::wsp::FetchError>(&fetched)) {
      std::fprintf(stderr, "this client: %s\n", error->message.c_str());
      return std::nullopt;
    }
    if (std::get<lanyou::wsp::FetchResponse>(fetched).status != 200) return std::nullopt;
  }
  return PerTransaction{seconds_since(start) / kTransactions,
                        (lanyou::bench::thread_seconds() - cpu_start) / kTransactions};
}

// Seconds per transaction of fakewap: one process making kTransactions transactions with no
// pause between them; nothing when it fails.
std::optional<PerTransaction> fakewap(const std::string& url) {
  const double cpu_start = children_seconds();
  const auto start = Clock::now();
  const auto run = lanyou::test_support::run_process(
      {kFakewap, "-g", "127.0.0.1", "-p", "9201", "-m", std::to_string(kTransactions), "-i", "0", url}, 60s);
  const double seconds = seconds_since(start);
  if (run.exit_code != 0 ||
      run.err.find("made total " + std::to_string(kTransactions) + " transactions") == std::string::npos) {
    std::fprintf(stderr, "fakewap failed (%d): %s\n", run.exit_code, run.err.substr(0, 2000).c_str());
    return std::nullopt;
  }
  return PerTransaction{seconds / kTransactions, (children_seconds() - cpu_start) / kTransactions};
}

}  // namespace

int main() {
  if (!lanyou::wsp::kannel_tests::KannelGateway::installed() || !std::filesystem::exists(kFakewap)) {
    std::fprintf(stderr, "needs Kannel and kannel-extras (%s)\n", kFakewap);
    return 1;
  }
  lanyou::test_support::OriginServer origin([](const lanyou::test_support::Request&) {
    lanyou::test_support::Response response;
    response.headers = {{"Content-Type", "text/vnd.wap.wml"}};
    response.body = kDeck;
    return response;
  });
  std::string error;
  auto gateway = lanyou::wsp::kannel_tests::KannelGateway::start(error, {.log_level = 4});
  if (!gateway) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  const std::string url = origin.url("/deck.wml");
  // Warm both paths: the gateway's connection to the origin, the processes' caches.
  if (!ours(url) || !fakewap(url)) return 1;
  std::vector<double> mine, theirs, ratios, mine_cpu, theirs_cpu, cpu_ratios;
  for (int round = 0; round < kRounds; ++round) {
    // Alternate which goes first, so a slow moment of the machine falls on both alike.
    std::optional<PerTransaction> a, b;
    if (round % 2 == 0) {
      a = ours(url);
      b = fakewap(url);
    } else {
      b = fakewap(url);
      a = ours(url);
    }
    if (!a || !b) return 1;
    mine.push_back(a->wall);
    theirs.push_back(b->wall);
    ratios.push_back(a->wall / b->wall);
    mine_cpu.push_back(a->cpu);
    theirs_cpu.push_back(b->cpu);
    cpu_ratios.push_back(a->cpu / b->cpu);
  }
  std::printf("one deck (%zu bytes) through Kannel on loopback, a session per transaction, %d rounds of %d\n",
              kDeck.size(), kRounds, kTransactions);
  std::printf("  wall clock:  this client %8.3f ms, fakewap %8.3f ms per transaction (medians)\n", median(mine) * 1000,
              median(theirs) * 1000);
  std::printf("  ratio this client / fakewap: %.3f (median of the rounds' ratios; target <= 1)\n", median(ratios));
  std::printf("  processor:   this client %8.3f ms, fakewap %8.3f ms per transaction (medians), ratio %.3f\n",
              median(mine_cpu) * 1000, median(theirs_cpu) * 1000, median(cpu_ratios));
  return 0;
}
