// A WMLScript loop of a thousand iterations of integer and string work in the interpreter, beside
// the same loop written in plain JavaScript, both in one JavaScriptCore context in one run; prints
// the median time of each and their ratio. Start with main().
#include "wmlscript/script_context.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int kIterations = 1000;
constexpr int kRounds = 101;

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
)js";

using Clock = std::chrono::steady_clock;

double median_microseconds(lanyou::wmlscript::ScriptContext& js, const std::string& call) {
  std::vector<double> times;
  for (int round = 0; round < kRounds; ++round) {
    const auto start = Clock::now();
    js.evaluate(call);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::nth_element(times.begin(), times.begin() + kRounds / 2, times.end());
  return times[kRounds / 2];
}

}  // namespace

int main() {
  std::ifstream in(LANYOU_BENCH_UNIT);
  const std::string unit{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  lanyou::wmlscript::ScriptContext js;
  js.set_string("unitText", unit);
  js.evaluate(kSetup);

  // Compiling alone, then the first call, which loads, compiles and verifies the unit; later
  // calls find it in the session.
  const auto compile_start = Clock::now();
  js.evaluate("LanyouWmlScript.compile(unitText)");
  const double compile = std::chrono::duration<double, std::micro>(Clock::now() - compile_start).count();
  const auto first_start = Clock::now();
  const std::string script_result = js.evaluate("scriptWork(" + std::to_string(kIterations) + ")");
  const double first = std::chrono::duration<double, std::micro>(Clock::now() - first_start).count();
  const std::string plain_result = js.evaluate("plainWork(" + std::to_string(kIterations) + ")");
  if (script_result != plain_result) {
    std::fprintf(stderr, "the two loops disagree: %s against %s\n", script_result.c_str(), plain_result.c_str());
    return 1;
  }
  const double script = median_microseconds(js, "scriptWork(" + std::to_string(kIterations) + ")");
  const double plain = median_microseconds(js, "plainWork(" + std::to_string(kIterations) + ")");
  std::printf("%d iterations of integer and string work, median of %d rounds, JavaScriptCore:\n", kIterations, kRounds);
  std::printf("  WMLScript interpreter   %9.1f us\n", script);
  std::printf("  plain JavaScript        %9.1f us\n", plain);
  std::printf("  ratio                   %9.1f x\n", script / plain);
  std::printf("once, cold: compiling the unit %.1f us, then the first call %.1f us\n", compile, first);
  return 0;
}
