// Measures how the WML runtime copes with decks far larger than any real site serves (a select of
// 50,000 options, single and multiple; a 1 MB variable shown 20 times; a 100 KB one shown 200
// times; 100,000 cards) and with two decks that send each other away as they are entered. Each
// deck loads through the real filtering proxy in a fresh real WebKit view: the time from asking
// for the page to its first card laid out, and the web process's peak resident memory. Given
// the file of another runtime script (an earlier build's), a second proxy serves that one in its
// place, and both are measured in the same run, in turns. Start with main.
#include "conversion/wml_converter.h"
#include "deck/deck_recovery.h"
#include "filter/filter_proxy.h"
#include "runtime/runtime_elements.h"
#include "tests/support/bytes.h"
#include "tests/support/origin_server.h"
#include "tests/support/oversized_decks.h"
#include "tests/support/ui_wait.h"
#include "tests/support/web_page_probe.h"

#include <gtk/gtk.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using lanyou::test_support::OriginServer;
using lanyou::test_support::Request;
using lanyou::test_support::Response;
using lanyou::test_support::run_ui_loop_until;
using lanyou::test_support::WebPageProbe;

// How long one deck may take before it counts as not answering.
constexpr auto kDeadline = 90s;
// How long the decks that send each other away are watched.
constexpr auto kPingPongWatch = 5s;

struct DeckCase {
  std::string name;
  std::string path;
  std::string wml;
};

// The first card is there and laid out: reading a layout figure makes the engine finish it.
constexpr const char* kShown =
    "(function () { var c = document.querySelector('.wml-card'); return c && window.lanyouWml ?"
    " (document.body.offsetHeight, 'shown') : ''; })()";

// The pids of the web engine's processes (their command name) among this process's children.
std::set<pid_t> web_processes() {
  std::set<pid_t> found;
  const std::string parent = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line, command;
    bool child = false;
    while (std::getline(status, line)) {
      if (line.rfind("Name:", 0) == 0) command = line.substr(line.find_first_not_of(" \t", 5));
      if (line.rfind("PPid:", 0) == 0) child = line.substr(line.find_first_not_of(" \t", 5)) == parent;
    }
    if (child && command.rfind("WebKitWebProces", 0) == 0) found.insert(std::stoi(name));
  }
  return found;
}

// The peak resident set of a process, in MiB (VmHWM).
double peak_rss_mib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

struct Outcome {
  double seconds = -1;  // negative: no card within the deadline
  double peak_mib = 0;
  std::string note;
};

class Runtimes {
 public:
  Runtimes(OriginServer& origin, const std::string& earlier_script) : origin_(origin) {
    add_proxy(lanyou::filter::own_runtime_scripts());
    if (!earlier_script.empty()) {
      auto scripts = lanyou::filter::own_runtime_scripts();
      // The earlier script answers under the built one's name, so the pages stay the same.
      scripts.at(0).body = earlier_script;
      add_proxy(std::move(scripts));
    }
  }
  ~Runtimes() {
    for (auto& proxy : proxies_) proxy->stop();
  }

  std::size_t count() const { return proxies_.size(); }

  // A fresh view, and so a fresh web process, through proxy `which`.
  std::unique_ptr<WebPageProbe> view(std::size_t which) const {
    return std::make_unique<WebPageProbe>(lanyou::test_support::WebPageProbeOptions{
        .proxy_uri = "http://127.0.0.1:" + std::to_string(proxies_.at(which)->port()), .timeout = kDeadline});
  }

  std::string at_origin(const std::string& path) const {
    const std::string authority = origin_.authority();
    return "http://localhost" + authority.substr(authority.find(':')) + path;
  }

 private:
  void add_proxy(std::vector<lanyou::filter::OwnResource> scripts) {
    lanyou::filter::FilterProxyOptions options;
    options.exe_path_url = at_origin("/");
    options.runtime_script_base = lanyou::filter::kOwnResourceBase;
    options.own_resources = std::move(scripts);
    options.cache_folder.clear();
    auto proxy = std::make_unique<lanyou::filter::FilterProxy>(std::move(options));
    proxy->start();
    // Only the loopback origin, addressed as "localhost", is reached; anything else goes to a
    // port where nothing listens.
    proxy->set_upstream("127.0.0.1:1");
    proxies_.push_back(std::move(proxy));
  }

  OriginServer& origin_;
  std::vector<std::unique_ptr<lanyou::filter::FilterProxy>> proxies_;
};

// Loads the deck in a fresh view and waits for its first card.
Outcome first_card(const Runtimes& runtimes, std::size_t which, const std::string& path) {
  const std::set<pid_t> before = web_processes();
  auto view = runtimes.view(which);
  Outcome outcome;
  const auto start = Clock::now();
  if (view->load(runtimes.at_origin(path)) &&
      run_ui_loop_until([&] { return view->evaluate(kShown) == "shown"; }, kDeadline)) {
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  for (pid_t pid : web_processes()) {
    if (!before.count(pid)) outcome.peak_mib = std::max(outcome.peak_mib, peak_rss_mib(pid));
  }
  return outcome;
}

// Loads the first of the two decks that send each other away and counts the tab's navigations
// between them for a while: whether the chain stops, and with what message.
Outcome ping_pong(const Runtimes& runtimes, std::size_t which, const OriginServer& origin) {
  const auto requests = [&] {
    int count = 0;
    for (const Request& request : origin.requests()) count += request.target == "/ping" || request.target == "/pong";
    return count;
  };
  const int before = requests();
  auto view = runtimes.view(which);
  Outcome outcome;
  view->load(runtimes.at_origin("/ping"));
  run_ui_loop_until([] { return false; }, kPingPongWatch);
  const int moves = requests() - before;
  const std::string message = view->evaluate(
      "(function () { var m = document.querySelector('.wml-message'); return m && !m.hidden ? m.textContent : ''; "
      "})()");
  outcome.note = std::to_string(moves) + " loads in " + std::to_string(kPingPongWatch.count()) + " s, " +
                 (message.empty() ? "no message" : "message: " + message);
  return outcome;
}

// What the proxy spends on the deck before the view sees it: conversion, recovery, deck element.
double proxy_seconds(const std::string& wml) {
  const auto start = Clock::now();
  const auto converted = lanyou::conversion::ConvertWmlPage(wml, "/");
  if (auto deck = lanyou::deck::recover_deck(wml, converted.PageCharset)) lanyou::runtime::runtime_elements(*deck, "/");
  return std::chrono::duration<double>(Clock::now() - start).count();
}

std::string figure(const Outcome& outcome) {
  if (!outcome.note.empty()) return outcome.note;
  char text[96];
  if (outcome.seconds < 0) {
    std::snprintf(text, sizeof text, "no card in %lld s, peak %.0f MiB", static_cast<long long>(kDeadline.count()),
                  outcome.peak_mib);
  } else {
    std::snprintf(text, sizeof text, "%7.3f s, peak %5.0f MiB", outcome.seconds, outcome.peak_mib);
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  // An earlier runtime script to measure beside this build's, as its build joined it
  // (build/runtime/generated/runtime/wml_runtime_text.h.js).
  const std::string earlier = argc > 1 ? lanyou::test_support::read_file_bytes(argv[1]) : std::string();
  if (argc > 1 && earlier.empty()) {
    std::printf("cannot read the runtime script %s\n", argv[1]);
    return 1;
  }
  using namespace lanyou::test_support;
  const std::vector<DeckCase> decks = {
      {"50,000 options", "/options", deck_with_options(50000, false)},
      {"50,000 options, all chosen (multiple)", "/multiple", deck_with_options(50000, true)},
      {"1 MB variable shown 20 times", "/big", deck_with_big_variable(1000000, 20)},
      {"100 KB variable shown 200 times", "/many-refs", deck_with_big_variable(100000, 200)},
      {"100,000 cards", "/cards", deck_with_cards(100000)},
  };
  std::map<std::string, std::string> served;
  for (const DeckCase& deck : decks) served[deck.path] = deck.wml;
  served["/ping"] = deck_leaving_for("Ping", "/pong", "/home");
  served["/pong"] = deck_leaving_for("Pong", "/ping", "/home");
  // The handler runs on the server's thread; it only reads the table, which is complete by now.
  OriginServer origin([&served](const Request& request) {
    const auto found = served.find(request.target);
    if (found == served.end())
      return Response{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "none"};
    return Response{.headers = {{"Content-Type", "text/vnd.wap.wml"}}, .body = found->second};
  });
  const Runtimes runtimes(origin, earlier);

  std::printf("%-40s %10s  %-28s", "deck", "proxy s", "this build");
  if (runtimes.count() > 1) std::printf("  %s", argv[1]);
  std::printf("\n");
  for (const DeckCase& deck : decks) {
    std::vector<Outcome> outcomes(runtimes.count());
    for (std::size_t which = 0; which < runtimes.count(); ++which)
      outcomes[which] = first_card(runtimes, which, deck.path);
    std::printf("%-40s %10.3f  %-28s", deck.name.c_str(), proxy_seconds(deck.wml), figure(outcomes[0]).c_str());
    if (outcomes.size() > 1) std::printf("  %s", figure(outcomes[1]).c_str());
    std::printf("\n");
    std::fflush(stdout);
  }
  for (std::size_t which = 0; which < runtimes.count(); ++which) {
    std::printf("two decks sending each other away, %s: %s\n", which == 0 ? "this build" : argv[1],
                figure(ping_pong(runtimes, which, origin)).c_str());
  }
  return 0;
}
