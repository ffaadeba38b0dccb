// Start-up to the first page's request and to the first rendered page, and memory with one and
// with ten tabs: the browser
// against a minimal WebKitGTK window that loads the same page, measured side by side in one run.
// Start with main(): without arguments it is the driver; "--child KIND URL" is one measured program.
#include "bench/cpu_timing.h"
#include "tests/support/ui_wait.h"
#include "shell/fmMain.h"
#include "shell/skin.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "tests/support/temp_dir.h"

#include <glib-unix.h>
#include <gtkmm/main.h>
#include <gtkmm/notebook.h>
#include <gtkmm/window.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using lanyou::bench::median;

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Both measured programs open this many tabs after their first page, and drive() divides the
// memory growth by it. With 9 extra tabs the second reading covers 10 pages, which is what
// rss_ten_kib and the headings mean by ten.
constexpr int kExtraTabs = 9;
// An odd number of rounds makes the median the middle value of one real run, not a mean of two.
constexpr int kRounds = 5;

// ---- the measured programs ----------------------------------------------------------------

void say(const std::string& line) { std::cout << line << std::endl; }

// The browser itself: its window, start-up and tabs, on a page served on loopback.
int run_lanyou(const std::string& url) {
  lanyou::shell::load_skin();
  lanyou::shell::StartupOptions options = lanyou::shell::from_environment(url);
  // A program folder of its own, so the browser finds no companion to launch.
  const lanyou::test_support::TempDir program_folder;
  lanyou::shell::place_in_program_folder(options, program_folder.path());
  options.resource_dir = LANYOU_BENCH_RESOURCE_DIR;
  options.ephemeral_web_data = true;
  lanyou::shell::TForm1 form(options);
  form.show();
  // The page count is read afresh on each call, so the same check serves the first page and, after
  // the OpenTab() calls, the whole set. Comparing the address as well as the loading flag keeps a
  // tab that has not yet started its load from passing as loaded.
  const auto all_loaded = [&] {
    for (int i = 0; i < form.page_count(); ++i) {
      const auto& state = form.page_at(i)->Browser->state();
      if (state.uri != url || state.loading) return false;
    }
    return true;
  };
  lanyou::test_support::run_ui_loop_until(all_loaded, 60s);
  // The driver counts these lines: the first stops the start-up clock, the second says the extra
  // tabs are up. say() ends with std::endl because output that is captured rather than shown on a
  // terminal would otherwise stay in the buffer and be timed late.
  say("ready");
  bool more = false;
  // GLib runs this callback from the main loop, not inside the signal handler, so a plain bool is
  // enough. G_SOURCE_REMOVE makes it fire once.
  g_unix_signal_add(
      SIGUSR1,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &more);
  lanyou::test_support::run_ui_loop_until([&] { return more; }, 120s);
  for (int i = 0; i < kExtraTabs; ++i) form.OpenTab(url);
  lanyou::test_support::run_ui_loop_until(all_loaded, 120s);
  say("ready");
  // The condition is never true: the loop just keeps the tabs alive while the driver reads their
  // memory and then kills the process. The time limit ends a child whose driver has gone.
  lanyou::test_support::run_ui_loop_until([] { return false; }, 120s);
  return 0;
}

// The smallest comparable program: a window with a notebook of plain WebKit views.
int run_minimal(const std::string& url) {
  Gtk::Window window;
  window.set_default_size(621, 699);
  Gtk::Notebook notebook;
  window.add(notebook);
  // All views share this one context. Being ephemeral, it keeps web data in memory, so no round
  // starts with a cache left by an earlier one.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  int finished = 0;
  const auto add_view = [&] {
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    // The handler captures nothing, so the unary plus can turn it into the C function pointer that
    // G_CALLBACK needs; the counter travels as user data instead.
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer count) {
                       if (event == WEBKIT_LOAD_FINISHED) ++*static_cast<int*>(count);
                     }),
                     &finished);
    const int page = gtk_notebook_append_page(notebook.gobj(), GTK_WIDGET(view), nullptr);
    // GtkNotebook does not switch to a page whose child is hidden, so the view must be shown
    // before it is made current.
    gtk_widget_show(GTK_WIDGET(view));
    // Each new tab comes to the front, as the browser's do, so every view is drawn.
    gtk_notebook_set_current_page(notebook.gobj(), page);
    webkit_web_view_load_uri(view, url.c_str());
  };
  add_view();
  window.show_all();
  lanyou::test_support::run_ui_loop_until([&] { return finished >= 1; }, 60s);
  say("ready");
  bool more = false;
  g_unix_signal_add(
      SIGUSR1,
      [](gpointer flag) {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &more);
  lanyou::test_support::run_ui_loop_until([&] { return more; }, 120s);
  for (int i = 0; i < kExtraTabs; ++i) add_view();
  lanyou::test_support::run_ui_loop_until([&] { return finished >= 1 + kExtraTabs; }, 120s);
  say("ready");
  lanyou::test_support::run_ui_loop_until([] { return false; }, 120s);
  return 0;
}

// ---- the driver ---------------------------------------------------------------------------

// The resident set (KiB) of a process and all its descendants: the program and its engine
// processes (web, network).
long tree_rss_kib(pid_t root) {
  // One pass over /proc records each process's parent and resident size, and the sum is made
  // afterwards, because a child may be listed before its parent.
  std::map<pid_t, pid_t> parent_of;
  std::map<pid_t, long> rss_of;
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream status(entry.path() / "status");
    std::string line;
    pid_t ppid = 0;
    long rss = 0;
    while (std::getline(status, line)) {
      // The number parsers skip the leading blanks and stop at the unit: "VmRSS:   20480 kB" gives
      // 20480. A process without a VmRSS line, such as a kernel thread, keeps 0.
      if (line.rfind("PPid:", 0) == 0) ppid = std::stoi(line.substr(5));
      if (line.rfind("VmRSS:", 0) == 0) rss = std::stol(line.substr(6));
    }
    parent_of[std::stoi(name)] = ppid;
    rss_of[std::stoi(name)] = rss;
  }
  long total = 0;
  for (const auto& [pid, rss] : rss_of) {
    // Climbs from each process towards its ancestors, starting with itself so that the root counts
    // too. With root 500, a process 520 whose parent is 510, child of 500, goes 520, 510, 500 and
    // is added. Pages shared between processes are counted once in each of them.
    for (pid_t p = pid; p > 1; p = parent_of.count(p) ? parent_of[p] : 0) {
      if (p == root) {
        total += rss;
        break;
      }
    }
  }
  return total;
}

struct Sample {
  double request_ms = 0;
  double startup_ms = 0;
  long rss_one_kib = 0;
  long rss_ten_kib = 0;
};

// Counts over the whole output so far, which is why the second wait asks for 2 lines and not 1.
// The measured programs must not print this word for anything else.
int ready_lines(const lanyou::test_support::ChildProcess& child) {
  const std::string out = child.stdout_text();
  int count = 0;
  for (std::size_t at = out.find("ready"); at != std::string::npos; at = out.find("ready", at + 1)) ++count;
  return count;
}

bool wait_ready(lanyou::test_support::ChildProcess& child, int lines, std::chrono::seconds timeout) {
  const auto end = Clock::now() + timeout;
  while (Clock::now() < end) {
    // Output is checked before the exit, so a child that reported and then ended still counts as
    // ready. The 2 ms pause below bounds how finely start-up is timed.
    if (ready_lines(child) >= lines) return true;
    if (!child.running()) return false;
    std::this_thread::sleep_for(2ms);
  }
  return false;
}

// The engine settles (its memory pressure handling and caches) for a moment before a reading.
long settled_rss(pid_t pid) {
  std::this_thread::sleep_for(1500ms);
  return tree_rss_kib(pid);
}

// When the origin server last received the page's request.
std::atomic<Clock::rep> g_last_request{0};

Sample measure(const std::string& self, const std::string& kind, const std::string& url) {
  Sample sample;
  // Zero means no request yet, and the server's handler stores a time only over zero, so this must
  // be reset before the child starts.
  g_last_request = 0;
  const auto start = Clock::now();
  lanyou::test_support::ChildProcess child({self, "--child", kind, url});
  if (!wait_ready(child, 1, 60s)) throw std::runtime_error(kind + " did not render: " + child.stderr_text());
  sample.startup_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  sample.request_ms =
      std::chrono::duration<double, std::milli>(Clock::time_point(Clock::duration(g_last_request.load())) - start)
          .count();
  sample.rss_one_kib = settled_rss(child.pid());
  // SIGUSR1 ends a process that has no handler for it. The child installs its handler just after
  // the first ready line, while settled_rss() is pausing here.
  child.send_signal(SIGUSR1);
  if (!wait_ready(child, 2, 120s)) throw std::runtime_error(kind + " did not open its tabs");
  sample.rss_ten_kib = settled_rss(child.pid());
  child.send_signal(SIGKILL);
  child.wait_for_exit(10s);
  return sample;
}

int drive(const std::string& self) {
  lanyou::test_support::OriginServer server([](const lanyou::test_support::Request& request) {
    if (request.target == "/bench") {
      Clock::rep none = 0;
      // The exchange succeeds only while the value is still 0, so the first request for the page
      // after the reset is kept and later ones, from a reload or the extra tabs, leave it alone.
      g_last_request.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    }
    lanyou::test_support::Response page;
    page.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    page.body =
        "<!DOCTYPE html><html><head><title>基准页</title></head><body><h1>WAP</h1>"
        "<p>A small page, as WAP pages are.</p><a href=\"/next\">next</a></body></html>";
    return page;
  });
  const std::string url = server.url("/bench");
  std::map<std::string, std::vector<Sample>> samples;
  for (int round = 0; round < kRounds; ++round) {
    // The two programs take turns within each round, so a slow drift in the machine's load falls
    // on both rather than on one.
    for (const char* kind : {"minimal", "lanyou"}) samples[kind].push_back(measure(self, kind, url));
  }
  std::map<std::string, std::map<std::string, double>> figures;
  for (const auto& [kind, list] : samples) {
    std::vector<double> request, startup, one, per_tab;
    for (const auto& s : list) {
      request.push_back(s.request_ms);
      startup.push_back(s.startup_ms);
      one.push_back(s.rss_one_kib / 1024.0);
      // Growth from one page to ten, in MiB for each added tab: from 102400 to 286720 KiB is
      // 184320 KiB, or 180 MiB, which over 9 tabs gives 20.
      per_tab.push_back((s.rss_ten_kib - s.rss_one_kib) / 1024.0 / kExtraTabs);
    }
    // Each median is taken on its own, so the figures in one printed row may come from different
    // rounds.
    figures[kind] = {{"request_ms", median(request)},
                     {"startup_ms", median(startup)},
                     {"rss_one_mib", median(one)},
                     {"per_tab_mib", median(per_tab)}};
  }
  std::printf("%-8s %12s %12s %14s %16s\n", "program", "request ms", "startup ms", "RSS 1 tab MiB",
              "per extra tab MiB");
  for (const auto& [kind, f] : figures) {
    std::printf("%-8s %12.0f %12.0f %14.1f %16.1f\n", kind.c_str(), f.at("request_ms"), f.at("startup_ms"),
                f.at("rss_one_mib"), f.at("per_tab_mib"));
  }
  const double request_ratio = figures["lanyou"]["request_ms"] / figures["minimal"]["request_ms"];
  std::printf("first request ratio (lanyou / minimal): %.2f (target <= 1.10)\n", request_ratio);
  const double startup_ratio = figures["lanyou"]["startup_ms"] / figures["minimal"]["startup_ms"];
  const double tab_ratio = figures["lanyou"]["per_tab_mib"] / figures["minimal"]["per_tab_mib"];
  std::printf("start-up ratio (lanyou / minimal): %.2f (target <= 1.20)\n", startup_ratio);
  std::printf("memory per extra tab ratio (lanyou / minimal): %.2f (target <= 1.20)\n", tab_ratio);
  std::printf("medians of %d rounds, %d extra tabs\n", kRounds, kExtraTabs);
  // The exit status is 0 only when all three ratios meet their targets; the one-tab memory is
  // printed but not judged. The unrounded values are compared, so a request ratio of 1.104 prints
  // as 1.10 and still gives 1.
  return request_ratio <= 1.1 && startup_ratio <= 1.2 && tab_ratio <= 1.2 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // GTK is started only in the child, so the driver itself opens no display. Any kind other than
  // "lanyou" runs the minimal program.
  if (argc == 4 && std::string(argv[1]) == "--child") {
    Gtk::Main kit(argc, argv);
    return std::string(argv[2]) == "lanyou" ? run_lanyou(argv[3]) : run_minimal(argv[3]);
  }
  // The link gives the full path of the running program, so the driver can start itself again
  // whatever argv[0] or the working directory is.
  return drive(std::filesystem::read_symlink("/proc/self/exe"));
}
