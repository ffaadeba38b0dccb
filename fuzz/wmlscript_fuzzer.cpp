// libFuzzer target over the WMLScript engine in JavaScriptCore: each input goes to the compiler as
// source text and to the decoder and verifier as a compiled unit, and every unit that verifies
// runs under a small instruction bound. Any JavaScript exception that is not a WMLScript error
// (a TypeError or RangeError in the engine) aborts. Built and run by scripts/fuzz.sh.
//
// libFuzzer is blind inside the engine: its coverage instruments only the C++ side (this driver
// and the context it calls), never the branches of the engine's JavaScript, which JavaScriptCore
// runs unseen. All the target has to steer by is what each input ended in (the kind of compile
// or verification error, the kinds of results), reported by the driver and turned into extra
// counters: inputs that end in a new outcome are kept and mutated further.
#include "wmlscript/script_context.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <sstream>
#include <string>

namespace {

// The driver in JavaScript: compiled output must always verify, and a run may end in a script
// error but never in a fault of the engine.
constexpr const char* kDriver = R"js(
function outcome(text) {
  return String(text).replace(/[0-9]+/g, '#').replace(/"[^"]*"/g, '"_"').slice(0, 80);
}
function fuzzRun(bytes, summary, seen) {
  var host = {
    getDeckUrl: function () { return 'http://fuzz.test/deck.wml'; },
    getVar: function () { return 'v'; }, setVar: function () { return true; },
    go: function () {}, prev: function () {}, newContext: function () {}, refresh: function () {},
    getCurrentCard: function () { return 'http://fuzz.test/deck.wml#c'; },
    alert: function (t, done) { done(); }, confirm: function (t, a, b, done) { done(true); },
    prompt: function (t, d, done) { done(d); },
    load: function (url, done) { done({ status: 200, contentType: 'application/vnd.wap.wmlscriptc', bytes: bytes }); },
    showError: function () {},
    maxInstructions: 20000
  };
  Object.keys(summary.functions).forEach(function (name) {
    var args = [];
    for (var i = 0; i < summary.functions[name]; i++) args.push(i % 2 ? 'x' : i);
    LanyouWmlScript.run('http://fuzz.test/unit.wmlsc', name, args, host, function (r) {
      if (r.internal) throw new Error(r.error);
      seen.push('run ' + outcome(r.ok ? r.value.replace(/:.*/, '') : r.error));
    });
  });
}
function fuzzOne(bytes) {
  var text = '';
  for (var i = 0; i < bytes.length; i++) text += String.fromCharCode(bytes[i]);
  var seen = [];
  var compiled = LanyouWmlScript.compile(text);
  seen.push('compile ' + outcome(compiled.error || 'ok'));
  if (compiled.bytes) {
    var own = LanyouWmlScript.verify(compiled.bytes);
    if (own.error) throw new Error('the compiler wrote a unit that fails verification: ' + own.error);
    fuzzRun(compiled.bytes, own, seen);
  }
  var direct = LanyouWmlScript.verify(bytes);
  seen.push('verify ' + outcome(direct.error || 'ok'));
  if (!direct.error) fuzzRun(bytes, direct, seen);
  return seen.join('\n');
}
)js";

// Counters libFuzzer reads as coverage, one per hashed outcome.
__attribute__((section("__libfuzzer_extra_counters"))) std::uint8_t outcome_counters[4096];

lanyou::wmlscript::ScriptContext& context() {
  static lanyou::wmlscript::ScriptContext* shared = [] {
    auto* created = new lanyou::wmlscript::ScriptContext();
    created->evaluate(kDriver);
    return created;
  }();
  return *shared;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto& js = context();
  js.set_bytes("fuzzInput", std::span<const std::uint8_t>(data, size));
  try {
    std::istringstream outcomes(js.evaluate("fuzzOne(fuzzInput)"));
    for (std::string line; std::getline(outcomes, line);) {
      auto& counter = outcome_counters[std::hash<std::string>{}(line) % sizeof(outcome_counters)];
      if (counter < 255) ++counter;
    }
  } catch (const lanyou::wmlscript::ScriptException& e) {
    std::fprintf(stderr, "engine fault: %s\n", e.what());
    std::abort();
  }
  return 0;
}
