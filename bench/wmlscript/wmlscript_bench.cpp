// The WMLScript engine's speed beside its anchors, measured side by side in one run:
//  - the machine running the loop of loop.wmls against the same loop written in plain JavaScript
//    in the same JavaScriptCore context, for n = 10^3, 10^4 and 10^5;
//  - compiling, per function, against Kannel's wmlsc on the same units (one function, and two
//    hundred), the engine warm in its context and wmlsc less its own start, and the first compile
//    in a fresh context.
// Start with main().
#include "wmlscript/script_context.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The same computation as loop.wmls, in JavaScript, and a host that serves the unit at once.
constexpr const char* kSetup = R"js(
function plainWork(n) {
  var total = 0, text = '';
  for (var i = 0; i < n; i++) {
    total = (total * 31 + i) % 1000003;
    text = text + String(i % 10);
    if (text.length > 40) text = text.substr(1, 40);
    if (text.indexOf('90') >= 0) total += text.length;
    total = total ^ (i << 3);
  }
  return total + ':' + text;
}
var host = {
  getDeckUrl: function () { return 'http://bench.test/deck.wml'; },
  load: function (url, done) { done({ status: 200, contentType: 'text/vnd.wap.wmlscript', text: unitText }); },
  showError: function (t) { throw new Error(t); }
};
var last = '';
function scriptWork(n) {
  LanyouWmlScript.run('loop.wmls', 'work', [n], host, function (r) { last = r.value; });
  return last.replace(/^string:/, '');
}
function compileTimes(text, times) {
  for (var i = 0; i < times; i++) {
    var r = LanyouWmlScript.compile(text);
    if (r.error !== undefined) throw new Error(r.error);
  }
}
)js";

double microseconds_since(Clock::time_point start) {
  return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::nth_element(values.begin(), values.begin() + values.size() / 2, values.end());
  return values[values.size() / 2];
}

// The median time of evaluating call, over rounds.
double median_microseconds(lanyou::wmlscript::ScriptContext& js, const std::string& call, int rounds) {
  std::vector<double> times;
  for (int round = 0; round < rounds; ++round) {
    const auto start = Clock::now();
    js.evaluate(call);
    times.push_back(microseconds_since(start));
  }
  return median(times);
}

// A unit of count functions, each the loop of loop.wmls under its own name.
std::string unit_of(const std::string& loop_unit, int count) {
  std::string unit;
  for (int i = 0; i < count; ++i)
    unit += std::regex_replace(loop_unit, std::regex("function work\\("), "function work" + std::to_string(i) + "(");
  return unit;
}

// A scratch folder for wmlsc's input and output files, removed with everything in it.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::string pattern = (fs::temp_directory_path() / "wmlscript-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a scratch folder");
    path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs wmlsc with the arguments, its output to /dev/null, and gives its wall-clock time; fails
// when wmlsc does.
double wmlsc_microseconds(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>("wmlsc")};
  for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "wmlsc", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start wmlsc");
  int status = 0;
  waitpid(child, &status, 0);
  const double elapsed = microseconds_since(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("wmlsc failed");
  return elapsed;
}

// wmlsc's time per function for a unit: wmlsc compiles one file per run (given more, it fails
// after the first), so each run compiling the unit is set against a run that starts and ends
// without compiling (wmlsc -h), taking turns; what is left is the compile, with reading the unit
// and writing its result. Median of rounds.
double wmlsc_per_function(const fs::path& folder, const std::string& unit, int functions, int rounds) {
  const std::string file = (folder / ("unit" + std::to_string(functions) + ".wmls")).string();
  std::ofstream(file) << unit;
  std::vector<double> per_function;
  for (int round = 0; round < rounds; ++round) {
    const double idle = wmlsc_microseconds({"-h"});
    const double compile = wmlsc_microseconds({file});
    per_function.push_back((compile - idle) / functions);
  }
  return median(per_function);
}

// This engine's time per function for the same unit, warm: batches of compiles in one call.
double engine_per_function(lanyou::wmlscript::ScriptContext& js, const std::string& unit, int functions, int batch,
                           int rounds) {
  js.set_string("benchUnit", unit);
  const std::string call = "compileTimes(benchUnit, " + std::to_string(batch) + ")";
  for (int warm = 0; warm < 20; ++warm) js.evaluate(call);
  return median_microseconds(js, call, rounds) / batch / functions;
}

// The first compile of the loop unit in a fresh context, as a page's first script meets it.
double cold_compile_microseconds(const std::string& loop_unit, int contexts) {
  std::vector<double> times;
  for (int i = 0; i < contexts; ++i) {
    lanyou::wmlscript::ScriptContext fresh;
    fresh.set_string("unitText", loop_unit);
    const auto start = Clock::now();
    fresh.evaluate("LanyouWmlScript.compile(unitText)");
    times.push_back(microseconds_since(start));
  }
  return median(times);
}

}  // namespace

int main() {
  std::ifstream in(LANYOU_BENCH_UNIT);
  const std::string loop_unit{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

  // The machine first, in a process that has run nothing else yet.
  std::printf("WMLScript machine against plain JavaScript, the loop of loop.wmls, JavaScriptCore:\n");
  {
    lanyou::wmlscript::ScriptContext js;
    js.set_string("unitText", loop_unit);
    js.evaluate(kSetup);
    const auto first_start = Clock::now();
    js.evaluate("scriptWork(1000)");
    const double first = microseconds_since(first_start);
    std::printf("  cold: the first call (n = 1000: load, compile, verify, run) %.0f us\n", first);

    // Both loops warm alike before they are timed, so that each runs as the engine's optimising
    // tiers compile it rather than as it first meets it: for a second at least, since
    // JavaScriptCore's top tier compiles a large function (the machine's loop) in the background
    // for tens of milliseconds, longer on a busy machine, and a shorter warm-up times the tier
    // below it.
    const auto warm_start = Clock::now();
    while (microseconds_since(warm_start) < 1e6)
      js.evaluate("for (var w = 0; w < 20; w++) { scriptWork(1000); plainWork(1000); }");
    struct Size {
      int n, rounds;
    };
    for (const Size s : {Size{1000, 101}, Size{10000, 31}, Size{100000, 7}}) {
      const std::string call = "(" + std::to_string(s.n) + ")";
      const std::string script_result = js.evaluate("scriptWork" + call);
      const std::string plain_result = js.evaluate("plainWork" + call);
      if (script_result != plain_result) {
        std::fprintf(stderr, "the two loops disagree at n = %d: %s against %s\n", s.n, script_result.c_str(),
                     plain_result.c_str());
        return 1;
      }
      const double script = median_microseconds(js, "scriptWork" + call, s.rounds);
      const double plain = median_microseconds(js, "plainWork" + call, s.rounds);
      std::printf("  n = %6d  machine %9.1f us  plain %8.1f us  ratio %5.2f x  (median of %d)\n", s.n, script, plain,
                  script / plain, s.rounds);
    }
  }

  std::printf("WMLScript compile, per function (the engine warm; wmlsc less its own start), against Kannel's wmlsc:\n");
  {
    lanyou::wmlscript::ScriptContext js;
    js.evaluate(kSetup);
    ScratchFolder scratch;
    struct Case {
      int functions, batch;
    };
    for (const Case c : {Case{1, 50}, Case{200, 1}}) {
      const std::string unit = unit_of(loop_unit, c.functions);
      const double engine = engine_per_function(js, unit, c.functions, c.batch, 31);
      const double wmlsc = wmlsc_per_function(scratch.path(), unit, c.functions, 101);
      std::printf("  %3d function%s  engine %7.1f us  wmlsc %7.1f us  ratio %5.2f x\n", c.functions,
                  c.functions == 1 ? " " : "s", engine, wmlsc, engine / wmlsc);
    }
  }
  std::printf("  cold: the first compile in a fresh context %.0f us (median of 7 contexts)\n",
              cold_compile_microseconds(loop_unit, 7));

  return 0;
}
