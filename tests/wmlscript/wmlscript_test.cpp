// The WMLScript engine in JavaScriptCore: every unit of tests/wmlscript/units runs from source
// and as compiled by wmlsc with the same results; the browser and dialog libraries, damaged
// compiled units, compile errors and runaway scripts. Start with kCases.
#include "tests/wmlscript/script_harness.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace lanyou::wmlscript {
namespace {

// Runs WMLScript functions through a ScriptHarness and compares the text it reports with the text
// expected. The table kCases feeds a single test that starts each entry in both unit forms and
// judges the report with matches; the tests after it check the order of navigation requests,
// dialogs, refused units and the compiler's output. A harness keeps one JavaScript context, so
// variables and helper functions set by one evaluate call are there for the next, and runAgain
// depends on an earlier start. Every test makes a harness of its own, so nothing carries over
// between tests.
struct Case {
  const char* unit;
  const char* function;
  // Source text of the argument list, not values: "'1', 2" passes a string and an integer, the
  // word invalid passes that value, and "" passes no arguments. Text that does not parse is a case
  // too, as "1 +" shows.
  const char* args;
  // A value description ("integer:3", "invalid", ...) or "error: " and part of the message.
  const char* expected;
};

constexpr Case kCases[] = {
    // Arithmetic and its conversions: strings that read as numbers, booleans as 1 and 0,
    // invalid spreading, integer overflow and division by zero giving invalid.
    {"operators.wmls", "add", "1, 2", "integer:3"},
    {"operators.wmls", "add", "'1', 2", "string:12"},
    {"operators.wmls", "add", "1.5, 2", "float:3.5"},
    {"operators.wmls", "add", "true, 2", "integer:3"},
    {"operators.wmls", "add", "invalid, 'x'", "invalid"},
    {"operators.wmls", "add", "2147483647, 1", "invalid"},
    {"operators.wmls", "sub", "'1.5', 1", "float:0.5"},
    {"operators.wmls", "sub", "'7', '2'", "integer:5"},
    {"operators.wmls", "sub", "'abc', 1", "invalid"},
    {"operators.wmls", "mul", "true, 3", "integer:3"},
    {"operators.wmls", "mul", "' 4 ', 2", "integer:8"},
    {"operators.wmls", "mul", "3.4e38, 10", "invalid"},
    {"operators.wmls", "mul", "1e-30, 1e-30", "float:0.0"},
    {"operators.wmls", "divide", "7, 2", "float:3.5"},
    {"operators.wmls", "divide", "1, 0", "invalid"},
    {"operators.wmls", "idiv", "-7, 2", "integer:-3"},
    {"operators.wmls", "idiv", "1.5, 1", "invalid"},
    {"operators.wmls", "idiv", "5, 0", "invalid"},
    {"operators.wmls", "rem", "-7, 2", "integer:-1"},
    {"operators.wmls", "rem", "7, 0", "invalid"},
    {"operators.wmls", "shl", "1, 31", "integer:-2147483648"},
    {"operators.wmls", "shr", "-16, 2", "integer:-4"},
    {"operators.wmls", "ushr", "-1, 28", "integer:15"},
    {"operators.wmls", "ushr", "2.0, 1", "invalid"},
    {"operators.wmls", "bits", "12, 10", "string:8:14:6:-13"},
    // Comparison: as strings when either side is a string, otherwise as numbers.
    {"operators.wmls", "compareAll", "'abc', 'abd'", "string:truetruefalsefalsetrue"},
    {"operators.wmls", "compareAll", "'10', 9", "string:truetruefalsefalsetrue"},
    {"operators.wmls", "compareAll", "10, 9.5", "string:falsefalsetruetruetrue"},
    {"operators.wmls", "compareAll", "true, false", "string:falsefalsetruetruetrue"},
    {"operators.wmls", "less", "invalid, 1", "invalid"},
    {"operators.wmls", "equal", "1, 1.0", "boolean:true"},
    {"operators.wmls", "negate", "'5'", "integer:-5"},
    {"operators.wmls", "negate", "'x'", "invalid"},
    {"operators.wmls", "plus", "'5'", "integer:5"},
    {"operators.wmls", "plus", "'a'", "invalid"},
    // Booleans: the empty string is false, invalid stays invalid, && and || short-circuit.
    {"operators.wmls", "not", "''", "boolean:true"},
    {"operators.wmls", "not", "invalid", "invalid"},
    {"operators.wmls", "and", "1, 0", "boolean:false"},
    {"operators.wmls", "and", "invalid, 1", "invalid"},
    {"operators.wmls", "and", "0, invalid", "boolean:false"},
    {"operators.wmls", "or", "invalid, 1", "invalid"},
    {"operators.wmls", "or", "0, 'x'", "boolean:true"},
    {"operators.wmls", "shortCircuit", "", "integer:0"},
    {"operators.wmls", "typeOf", "1.0", "integer:1"},
    {"operators.wmls", "typeOf", "'a'", "integer:2"},
    {"operators.wmls", "typeOf", "false", "integer:3"},
    {"operators.wmls", "typeOf", "invalid", "integer:4"},
    {"operators.wmls", "isValid", "invalid", "boolean:false"},
    {"operators.wmls", "choose", "invalid", "string:no"},
    {"operators.wmls", "choose", "'x'", "string:yes"},
    {"operators.wmls", "comma", "", "integer:56"},
    {"operators.wmls", "compound", "", "integer:6"},
    {"operators.wmls", "steps", "", "string:5,7,7,5"},
    {"operators.wmls", "minInt", "", "integer:-2147483648"},
    {"operators.wmls", "hex", "", "float:61.0"},
    {"operators.wmls", "escapes", "", "string:a\tbABA'\"\\"},
    // Statements.
    {"control.wmls", "sumTo", "100", "integer:5050"},
    {"control.wmls", "firstSquareAbove", "50", "integer:8"},
    {"control.wmls", "classify", "-3", "string:negative"},
    {"control.wmls", "classify", "0", "string:zero"},
    {"control.wmls", "classify", "'2'", "string:positive"},
    {"control.wmls", "factorial", "10", "integer:3628800"},
    {"control.wmls", "noReturn", "", "string:"},
    {"control.wmls", "oddsBelow", "8", "string:1357"},
    {"control.wmls", "callLocal", "", "integer:23"},
    {"control.wmls", "loopForever", "", "error: 脚本运行时间过长，已被停止。"},
    {"control.wmls", "recurseForever", "1", "error: 调用层次过深"},
    {"control.wmls", "doubleForever", "", "error: 内存过多"},
    {"control.wmls", "sumTo", "1, 2", "error: 函数 sumTo 需要 1 个参数，而不是 2 个。"},
    {"control.wmls", "helper", "1, 2", "error: 中没有外部函数 helper。"},
    {"control.wmls", "sumTo", "1 +", "error: 对 sumTo 的调用格式有误："},
    // Lang.
    {"lang.wmls", "abs", "-5", "integer:5"},
    {"lang.wmls", "abs", "'-2.5'", "float:2.5"},
    {"lang.wmls", "abs", "'x'", "invalid"},
    {"lang.wmls", "min", "3, 2.5", "float:2.5"},
    {"lang.wmls", "min", "2, 2.0", "integer:2"},
    {"lang.wmls", "max", "'7', 3", "integer:7"},
    {"lang.wmls", "parseInt", "' 12abc'", "integer:12"},
    {"lang.wmls", "parseInt", "'abc'", "invalid"},
    {"lang.wmls", "parseInt", "'99999999999'", "invalid"},
    {"lang.wmls", "parseFloat", "' -1.5e2x'", "float:-150.0"},
    {"lang.wmls", "parseFloat", "'e5'", "invalid"},
    {"lang.wmls", "isInt", "'12'", "boolean:true"},
    {"lang.wmls", "isInt", "'x'", "boolean:false"},
    {"lang.wmls", "isInt", "invalid", "invalid"},
    {"lang.wmls", "isFloat", "'.5'", "boolean:true"},
    {"lang.wmls", "limits", "", "string:2147483647/-2147483648/true/106"},
    {"lang.wmls", "exitEarly", "", "string:left"},
    {"lang.wmls", "abortHere", "", "error: bad input"},
    {"lang.wmls", "randomRange", "5", "boolean:true"},
    {"lang.wmls", "random", "-1", "invalid"},
    {"lang.wmls", "random", "0", "integer:0"},
    {"lang.wmls", "seedRepeats", "", "boolean:true"},
    // Float.
    {"float.wmls", "int", "-2.7", "integer:-2"},
    {"float.wmls", "int", "5", "integer:5"},
    {"float.wmls", "floor", "-2.5", "integer:-3"},
    {"float.wmls", "ceil", "2.1", "integer:3"},
    {"float.wmls", "ceil", "3e10", "invalid"},
    {"float.wmls", "pow", "2, 10", "float:1024.0"},
    {"float.wmls", "pow", "0, -1", "invalid"},
    {"float.wmls", "pow", "-8, 0.5", "invalid"},
    {"float.wmls", "round", "2.5", "integer:3"},
    {"float.wmls", "round", "-2.5", "integer:-2"},
    {"float.wmls", "sqrt", "2", "float:1.4142135"},
    {"float.wmls", "sqrt", "-1", "invalid"},
    {"float.wmls", "extremes", "", "string:3.4028235e+38/1.1754944e-38"},
    // String, with indexes out of range and empty separators.
    {"string.wmls", "length", "12345", "integer:5"},
    {"string.wmls", "isEmpty", "''", "boolean:true"},
    {"string.wmls", "charAt", "'abc', 1.9", "string:b"},
    {"string.wmls", "charAt", "'abc', 5", "string:"},
    {"string.wmls", "subString", "'abcdef', 2, 3", "string:cde"},
    {"string.wmls", "subString", "'abcdef', -1, 2", "string:ab"},
    {"string.wmls", "subString", "'abc', 1, 0", "string:"},
    {"string.wmls", "find", "'abcabc', 'ca'", "integer:2"},
    {"string.wmls", "find", "'abc', ''", "invalid"},
    {"string.wmls", "replace", "'a-b-c', '-', '+'", "string:a+b+c"},
    {"string.wmls", "elements", "'a,b,,c', ','", "integer:4"},
    {"string.wmls", "elements", "'', ','", "integer:1"},
    {"string.wmls", "elements", "'a', ''", "invalid"},
    {"string.wmls", "elementAt", "'a,b,c', -1, ','", "string:a"},
    {"string.wmls", "elementAt", "'a,b,c', 9, ',;'", "string:c"},
    {"string.wmls", "removeAt", "'a,b,c', 1, ','", "string:a,c"},
    {"string.wmls", "removeAt", "'a,b,c', 9, ','", "string:a,b"},
    {"string.wmls", "replaceAt", "'a,b,c', 'X', 1, ','", "string:a,X,c"},
    {"string.wmls", "insertAt", "'a,b', 'X', 9, ','", "string:a,b,X"},
    {"string.wmls", "insertAt", "'a,b', 'X', -3, ','", "string:X,a,b"},
    {"string.wmls", "squeeze", "'a\\t\\n  b'", "string:a b"},
    {"string.wmls", "trim", "'  ab  '", "string:ab"},
    {"string.wmls", "compare", "'a', 'b'", "integer:-1"},
    {"string.wmls", "compare", "'b', 'a'", "integer:1"},
    {"string.wmls", "toString", "invalid", "string:invalid"},
    {"string.wmls", "toString", "1.5", "string:1.5"},
    {"string.wmls", "format", "'%5.2f|', 3.14159", "string: 3.14|"},
    {"string.wmls", "format", "'%d and %d', 7", "string:7 and "},
    {"string.wmls", "format", "'%.3d', 7", "string:007"},
    {"string.wmls", "format", "'%.2s', 'abc'", "string:ab"},
    {"string.wmls", "format", "'100%%', 1", "string:100%"},
    {"string.wmls", "format", "'%x', 1", "invalid"},
    {"string.wmls", "format", "'%999999999d', 1", "invalid"},
    {"string.wmls", "format", "'%d', 1.5", "string:1"},
    // URL.
    {"url.wmls", "isValid", "'http://a.b/c?d#e'", "boolean:true"},
    {"url.wmls", "isValid", "'a b'", "boolean:false"},
    {"url.wmls", "parts", "'http://w.h.com:8080/a/b/c.wml;3;2?x=1&y=2#t'",
     "string:http|w.h.com|8080|/a/b/c.wml|3;2|x=1&y=2|t"},
    {"url.wmls", "parts", "'#frag'", "string:||||||frag"},
    {"url.wmls", "host", "'x y'", "invalid"},
    {"url.wmls", "resolve", "'http://a/b/c/d;p?q', '../g'", "string:http://a/b/g"},
    {"url.wmls", "resolve", "'http://a/b/c/d;p?q', '#s'", "string:http://a/b/c/d;p?q#s"},
    {"url.wmls", "resolve", "'rel/x', 'g'", "invalid"},
    {"url.wmls", "escape", "'a b/c?d=e&f'", "string:a%20b%2Fc%3Fd%3De%26f"},
    {"url.wmls", "escape", "'caf\\u00e9'", "invalid"},
    {"url.wmls", "unescape", "'a%20b%2Fc'", "string:a b/c"},
    {"url.wmls", "referer", "", "string:deck.wml"},
    {"url.wmls", "load", "'data.txt', 'text/plain'", "string:hello from the origin"},
    {"url.wmls", "load", "'nothing.txt', 'text/plain'", "integer:404"},
    {"url.wmls", "load", "'data.txt', 'text/html'", "integer:415"},
    {"url.wmls", "load", "'data.txt', 'image/png'", "invalid"},
    // Calls into other units, with their access control.
    {"caller.wmls", "viaHelper", "3", "integer:7"},
    {"caller.wmls", "viaLocked", "", "error: locked.wmls 不允许从 http://h.test/"},
    {"caller.wmls", "viaMissing", "", "error: 脚本 missing.wmls 无法载入（HTTP 404）。"},
    {"caller.wmls", "wrongArguments", "", "error: 函数 twice 需要 1 个参数，而不是 2 个。"},
    {"caller.wmls", "notExtern", "", "error: 中没有外部函数 hidden。"},
    {"callee.wmls", "twice", "21", "integer:42"},
    {"locked.wmls", "secret", "", "error: 不允许从 http://h.test/"},
};

// Values must agree exactly, but errors only in part, so that the table need not repeat whole
// messages: "error: ran too long" accepts "error: The script ran too long and was stopped."
bool matches(const std::string& result, const std::string& expected) {
  // Searching backwards from position 0 can match only at the very start, which makes this a
  // prefix test.
  if (expected.rfind("error: ", 0) == 0) {
    // The result must be an error as well, or a string value that happens to hold the words would
    // pass. substr(7) drops "error: ", which is seven characters long.
    return result.rfind("error: ", 0) == 0 && result.find(expected.substr(7)) != std::string::npos;
  }
  // Equality rather than a search, since "integer:3" is also found in "integer:30".
  return result == expected;
}

TEST(WmlScriptUnits, EveryCaseGivesItsResultFromSourceAndCompiled) {
  // One harness serves the whole table, so the cases that are stopped for time, depth or memory
  // also have to leave the context fit for the cases after them.
  ScriptHarness harness;
  for (const Case& c : kCases) {
    for (UnitForm form : {UnitForm::source, UnitForm::compiled}) {
      // The trace lasts for one pass of the inner loop and names the call and the form in a
      // failure; without it all failures would point at the same line.
      SCOPED_TRACE(std::string(c.unit) + "#" + c.function + "(" + c.args + ") " +
                   (form == UnitForm::source ? "from source" : "compiled by wmlsc"));
      const std::string result = harness.start(form, c.unit, c.function, c.args);
      // EXPECT rather than ASSERT, so one wrong case does not hide those after it.
      EXPECT_TRUE(matches(result, c.expected)) << "got " << result << ", want " << c.expected;
    }
  }
}

TEST(WmlScriptUnits, ABrokenSourceUnitIsRefusedWithItsLine) {
  ScriptHarness harness;
  const auto result = harness.start(UnitForm::source, "broken.wmls", "f", "");
  EXPECT_NE(result.find("error: 脚本 broken.wmls 无法运行：第 2 行："), std::string::npos) << result;
  EXPECT_EQ(harness.log().back(), "error " + result.substr(7));
}

TEST(WmlScriptUnits, CompileErrorsNameTheirCause) {
  ScriptHarness harness;
  const std::array<std::pair<const char*, const char*>, 12> sources = {{
      {"extern function f() { return x; }", "变量 x 未声明"},
      {"extern function f() { var a; var a; }", "变量 a 重复声明"},
      {"extern function f() { break; }", "break 不在循环之内"},
      {"extern function f() { var url = 1; }", "此处应为名称（在 \"url\" 附近）"},
      {"extern function f() { var class = 1; }", "“class”是保留字"},
      {"extern function f() { return 2147483648; }", "整数字面量过大"},
      {"extern function f() { return 1e39; }", "浮点数字面量过大"},
      {"extern function f() { return String.length(); }", "String.length 需要 1 个参数"},
      {"extern function f() { return Lang.nothing(); }", "Lang.nothing 不是库函数"},
      {"extern function f() { return Other#g(); }", "地址名 Other 没有用“use url”声明"},
      {"extern function f() { return 'a\\q'; }", "未知的转义序列"},
      {"", "第 1 行：单元中没有函数"},
  }};
  for (const auto& [source, cause] : sources) {
    harness.context().set_string("source", source);
    const auto error = harness.context().evaluate("LanyouWmlScript.compile(source).error");
    EXPECT_NE(error.find(cause), std::string::npos) << source << " gave " << error;
  }
}

// Whatever the compiler accepts, it writes as a unit that verifies.
TEST(WmlScriptUnits, CompiledOutputAlwaysVerifies) {
  ScriptHarness harness;
  const auto result = harness.context().evaluate(
      "var c = LanyouWmlScript.compile('extern function f() { return \"\\\\uD800\\\\u00e9\\\\uD83D\\\\uDE00\"; }');"
      "JSON.stringify(LanyouWmlScript.verify(c.bytes)) + '|' +"
      "LanyouWmlScript.compile('extern function ' + 'f'.repeat(300) + '() {}').error");
  EXPECT_EQ(result, "{\"functions\":{\"f\":0},\"constants\":1}|第 1 行：函数名超过 255 个字符");
}

TEST(WmlScriptUnits, DeepNestingIsACompileErrorNotACrash) {
  ScriptHarness harness;
  const auto error = harness.context().evaluate(
      "LanyouWmlScript.compile('extern function f() { return ' + '('.repeat(5000) + '1' + ')'.repeat(5000) + '; "
      "}').error + '|' +"
      "LanyouWmlScript.compile('extern function f() { return ' + '1+'.repeat(5000) + '1; }').error");
  EXPECT_EQ(error.find("undefined"), std::string::npos) << error;
  EXPECT_NE(error.find("嵌套过深"), std::string::npos) << error;
}

// WMLBrowser: variables at once, navigation only when the script ends, the last request winning.
TEST(WmlScriptBrowser, NavigationWaitsForTheEndAndTheLastRequestWins) {
  ScriptHarness harness;
  struct Navigation {
    const char* function;
    const char* logged;
  };
  for (const Navigation& n : {Navigation{"goTwice", "go #second"}, Navigation{"goThenPrev", "prev"},
                              Navigation{"goCancelled", ""}, Navigation{"goThenAbort", "error 脚本已中止：stopped"}}) {
    SCOPED_TRACE(n.function);
    harness.start(UnitForm::compiled, "browser.wmls", n.function, "");
    const auto log = harness.log();
    EXPECT_EQ(log.size(), std::string(n.logged).empty() ? 0u : 1u);
    if (!log.empty()) {
      EXPECT_EQ(log.back(), n.logged);
    }
  }
}

TEST(WmlScriptBrowser, VariablesCardAndContext) {
  ScriptHarness harness;
  for (UnitForm form : {UnitForm::source, UnitForm::compiled}) {
    // The last argument is a JavaScript object literal that sets the deck's variables before the
    // script runs.
    EXPECT_EQ(harness.start(form, "browser.wmls", "greet", "", "{name: 'Ann'}"), "string:Hello, Ann");
    EXPECT_EQ(harness.variable("greeting"), "Hello, Ann");
    // Both names are refused by a false result, not by an error that ends the script.
    EXPECT_EQ(harness.start(form, "browser.wmls", "badName", ""), "string:false,false");
    EXPECT_EQ(harness.start(form, "browser.wmls", "card", ""), "string:deck.wml#c1");
    EXPECT_EQ(harness.start(form, "browser.wmls", "context", ""), "string:done");
    // Holds only the calls of the latest start, in the order they were made.
    EXPECT_EQ(harness.log(), (std::vector<std::string>{"newContext", "refresh"}));
  }
}

// A script that validates a field: a bad value shows a dialog and stays; a good one sets a
// variable and moves on when the script ends.
TEST(WmlScriptBrowser, ValidationScriptWaitsForItsDialog) {
  ScriptHarness harness;
  // "pending" means that the script is halted inside the alert; its result exists only after the
  // answer.
  EXPECT_EQ(harness.start(UnitForm::source, "browser.wmls", "validateAge", "", "{age: 'old'}"), "pending");
  EXPECT_EQ(harness.log(), (std::vector<std::string>{"alert Not an age: old"}));
  // answer lets the script run on and gives the new report, here the final result.
  EXPECT_EQ(harness.answer(""), "boolean:false");

  EXPECT_EQ(harness.start(UnitForm::source, "browser.wmls", "validateAge", "", "{age: '41'}"), "boolean:true");
  EXPECT_EQ(harness.variable("years"), "42");
  // The good value opens no dialog: an alert would stand in the log before the go.
  EXPECT_EQ(harness.log(), (std::vector<std::string>{"go #next"}));
}

TEST(WmlScriptBrowser, DialogsSuspendTheScriptUntilAnswered) {
  ScriptHarness harness;
  for (UnitForm form : {UnitForm::source, UnitForm::compiled}) {
    EXPECT_EQ(harness.start(form, "browser.wmls", "ask", ""), "pending");
    // The first answer ends the prompt, and the script runs on to its confirm, so the report is
    // pending once more.
    EXPECT_EQ(harness.answer("Bo"), "pending");
    // The reply to confirm is the text "false", which the script receives as a boolean: its result
    // joins both answers.
    EXPECT_EQ(harness.answer("false"), "string:Bo:false");
    EXPECT_EQ(harness.log(), (std::vector<std::string>{"prompt Your name? [anon]", "confirm Keep Bo? [Yes/No]"}));
    // An invalid message opens no dialog, so the script ends at once instead of pending, and the
    // log stays empty.
    EXPECT_EQ(harness.start(form, "browser.wmls", "alertInvalid", ""), "invalid");
    EXPECT_TRUE(harness.log().empty());
  }
}

TEST(WmlScriptBrowser, TheTabStaysUsableAfterARunawayScript) {
  ScriptHarness harness;
  EXPECT_EQ(harness.start(UnitForm::source, "control.wmls", "loopForever", ""), "error: 脚本运行时间过长，已被停止。");
  harness.context().evaluate("runAgain('control.wmls', 'sumTo', '4')");
  EXPECT_EQ(harness.result(), "integer:10");
}

// A unit is loaded once per deck: a second call does not fetch it again.
TEST(WmlScriptBrowser, UnitsAreLoadedOncePerDeck) {
  ScriptHarness harness;
  harness.start(UnitForm::source, "caller.wmls", "viaHelper", "1");
  // Going through start again would set up a new deck and load the units afresh; runAgain stays on
  // the present one.
  harness.context().evaluate("runAgain('caller.wmls', 'viaHelper', '2')");
  EXPECT_EQ(harness.result(), "integer:5");
  // Two calls but one load of each unit, the caller first because only running it leads to the
  // callee.
  EXPECT_EQ(harness.loads(), (std::vector<std::string>{"http://h.test/s/caller.wmls", "http://h.test/s/callee.wmls"}));
}

// Units made for the bounds: a source unit whose one function returns a string literal of size
// characters, the same as a compiled unit with one string constant of size bytes, a unit of
// 120000 tokens, and a long text.
constexpr const char* kMadeUnits = R"js(
  function literalUnit(size) { return 'extern function f() { return "' + 'x'.repeat(size) + '"; }'; }
  function multiByte(v) {
    var groups = [v & 0x7F];
    for (v = Math.floor(v / 128); v > 0; v = Math.floor(v / 128)) groups.unshift((v & 0x7F) | 0x80);
    return groups;
  }
  function constantUnit(size) {
    var head = [1, 106, 4].concat(multiByte(size));
    var tail = [0, 1, 1, 0, 1, 102, 0, 0, 2, 0x50, 0x3A];
    var body = head.length + size + tail.length;
    var start = [1].concat(multiByte(body)).concat(head);
    var bytes = new Uint8Array(start.length - head.length + body);
    bytes.set(start);
    bytes.fill(0x78, start.length, start.length + size);
    bytes.set(tail, bytes.length - tail.length);
    return bytes;
  }
  function serve(name, size) {
    files['http://h.test/s/' + name + '.wmls'] = {status: 200, contentType: 'text/vnd.wap.wmlscript', text: literalUnit(size)};
    files['http://h.test/s/' + name + '.wmlsc'] = {status: 200, contentType: 'application/vnd.wap.wmlscriptc', bytes: constantUnit(size)};
  }
  serve('small', 1000);
  serve('long', 100000);
  serve('huge', 20000000);
  files['http://h.test/s/many.wmls'] = {status: 200, contentType: 'text/vnd.wap.wmlscript',
    text: 'extern function f() { var a = 0; ' + 'a++;'.repeat(40000) + ' return a; }'};
  files['http://h.test/s/long.txt'] = {status: 200, contentType: 'text/plain', text: 'x'.repeat(2 * 1024 * 1024)};
)js";

struct BoundCase {
  UnitForm form;
  const char* unit;
  const char* function;
  const char* args;
  // The value, or "error: " and the message shown in the card.
  std::string expected;
};

// Every bound stops the script with its message in the card, and the next script of the deck
// runs as usual.
TEST(WmlScriptBounds, EachBoundStopsTheScriptAndTheNextOneRuns) {
  const std::string memory = "error: 脚本占用的内存过多，已被停止。";
  const std::vector<BoundCase> cases = {
      // Many strings, each under the bound of one string, together past the run's budget: held in
      // browser variables set in a loop, and in the variables of a recursion.
      {UnitForm::source, "bounds.wmls", "holdInVariables", "", memory},
      {UnitForm::compiled, "bounds.wmls", "holdInVariables", "", memory},
      {UnitForm::source, "bounds.wmls", "holdInFrames", "", memory},
      {UnitForm::compiled, "bounds.wmls", "holdInFrames", "", memory},
      // As many strings made and each let go: what a run dropped does not count.
      {UnitForm::source, "bounds.wmls", "churn", "", "integer:524288"},
      {UnitForm::compiled, "bounds.wmls", "churn", "", "integer:524288"},
      // A text over the bound of a load.
      {UnitForm::source, "bounds.wmls", "loadText", "'long.txt'",
       "error: 脚本从 long.txt 载入的文本大小超过 1 MiB，脚本已停止。"},
      {UnitForm::source, "bounds.wmls", "loadText", "'data.txt'", "integer:21"},
      // String literals over the bound of one, in a unit under the bound of a load, and a unit of
      // 20 MB, over that bound; beside them the same unit with a short literal, which runs.
      {UnitForm::source, "small.wmls", "f", "", "string:" + std::string(1000, 'x')},
      {UnitForm::source, "small.wmlsc", "f", "", "string:" + std::string(1000, 'x')},
      {UnitForm::source, "long.wmls", "f", "", "error: 脚本 long.wmls 无法运行：第 1 行：字符串超过 64 KiB"},
      {UnitForm::source, "long.wmlsc", "f", "",
       "error: 脚本 long.wmlsc 无法运行：编译后的单元已损坏：字符串常量 0 超过 64 KiB"},
      {UnitForm::source, "huge.wmls", "f", "", "error: 脚本 huge.wmls 无法载入：大小超过 1 MiB。"},
      // A unit of more tokens than the compiler takes.
      {UnitForm::source, "many.wmls", "f", "", "error: 脚本 many.wmls 无法运行：第 1 行：单元过长：超过 100000 个记号"},
      {UnitForm::source, "huge.wmlsc", "f", "", "error: 脚本 huge.wmlsc 无法载入：大小超过 1 MiB。"},
  };
  ScriptHarness harness;
  harness.context().evaluate(kMadeUnits);
  for (const BoundCase& c : cases) {
    SCOPED_TRACE(std::string(c.unit) + "#" + c.function + "(" + c.args + ") " +
                 (c.form == UnitForm::source ? "from source" : "compiled by wmlsc"));
    EXPECT_EQ(harness.start(c.form, c.unit, c.function, c.args), c.expected);
    if (c.expected.starts_with("error: ")) {
      EXPECT_EQ(harness.log().back(), "error " + c.expected.substr(7));
    }
    harness.context().evaluate("runAgain('control.wmls', 'sumTo', '4')");
    EXPECT_EQ(harness.result(), "integer:10");
  }
}

long peak_rss_kib() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A 20 MB string literal is refused by the compiler and a 20 MB string constant by the decoder
// before either is built: the process grows by little more than the inputs themselves (building
// them cost gigabytes).
// Functions that neither call nor wait run as translations of their code: each bound stops them
// as it stops the instruction loop, and a translation gives what the loop gives. A call of a
// local function keeps its caller in the loop, so "Loop" runs the body of "Translated" there.
constexpr const char* kTranslatedUnit = R"js(
  var mixedBody = [
    'var a = n, s = "", f = 1.5, b = true, r = 0, q;',
    'for (var i = 0; i < 25; i++) {',
    '  a = (a * 7 + i) % 1000; s = s + String.toString(a % 3) + (i < 3 ? f : "");',
    '  r += (a > 500) + (s < "1") - -i; b = !b; r -= a << 2 >> 1 >>> 1; r *= 1; r = r ^ ~i & 255 | 16;',
    '  q = i++ + --i + (typeof s) + isvalid (a / 0) + (a div 7) + String.toString(2147483647 + a) + (a / 4);',
    '  q = q + String.toString(f - i) + String.toString("7" % 3) + String.toString(b | 1) + String.toString(b ^ true) + String.toString("9" >> 1);',
    '  q = q + String.toString(f << 1) + String.toString("8" >>> 1) + String.toString(true & 3) + String.toString("6" div 4);',
    '  if (String.length(s) > 12) s = String.subString(s, 2, 10);',
    '}',
    'return a + "," + s + "," + r + "," + b + "," + q + "," + (f * 3) + "," + (s == "12") + "," + String.toString(invalid + 1);'
  ].join('\n');
  var holders = [];
  for (var v = 0; v < 80; v++) holders.push('var v' + v + ' = s + ' + v + ';');
  files['http://h.test/s/translated.wmls'] = {status: 200, contentType: 'text/vnd.wap.wmlscript', text: [
    'function id(x) { return x; }',
    'extern function mixedTranslated(n) { ' + mixedBody + ' }',
    'extern function mixedLoop(n) { id(0); ' + mixedBody + ' }',
    'extern function spin() { var i = 0; while (true) i++; }',
    'extern function double() { var s = "x"; while (true) s += s; }',
    'extern function join() { var s = "x"; while (true) s = s + s; }',
    'extern function hold() { var s = "0123456789abcdef"; while (String.length(s) < 500000) s += s; ' + holders.join(' ') + ' return 1; }',
    'extern function drop() { var s = "0123456789abcdef"; var t; while (String.length(s) < 500000) s += s; ' +
      'for (var i = 0; i < 80; i++) t = s + i; return String.length(t); }'
  ].join('\n')};
)js";

TEST(WmlScriptBounds, TranslatedFunctionsKeepEveryBoundAndGiveWhatTheLoopGives) {
  ScriptHarness harness;
  harness.context().evaluate(kTranslatedUnit);
  const std::string memory = "error: 脚本占用的内存过多，已被停止。";
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"spin", "error: 脚本运行时间过长，已被停止。"},
      // One string past the bound of a string (by += and by +), and many strings under it held
      // together past the run's budget; as many made and each let go pass.
      {"double", memory},
      {"join", memory},
      {"hold", memory},
      {"drop", "integer:524290"},
  };
  for (const auto& [function, expected] : cases) {
    SCOPED_TRACE(function);
    EXPECT_EQ(harness.start(UnitForm::source, "translated.wmls", function, ""), expected);
    harness.context().evaluate("runAgain('control.wmls', 'sumTo', '4')");
    EXPECT_EQ(harness.result(), "integer:10");
  }
  for (const char* n : {"0", "3", "41", "999"}) {
    SCOPED_TRACE(n);
    const std::string translated = harness.start(UnitForm::source, "translated.wmls", "mixedTranslated", n);
    EXPECT_TRUE(translated.starts_with("string:")) << translated;
    EXPECT_EQ(harness.start(UnitForm::source, "translated.wmls", "mixedLoop", n), translated);
  }
}

// Loops of every shape a translation folds (a jump back to the loop's test, a counting loop's
// step, a branch into a block that runs on into the next, continue and break, a test that is no
// comparison, strings compared) give what the instruction loop gives, and charge the budget the
// same count of instructions: the smallest budget that lets a function end is the loop's, less
// what the call that keeps the loop's copy in the loop costs.
TEST(WmlScriptBounds, TranslatedLoopsOfEveryShapeGiveWhatTheLoopGives) {
  ScriptHarness harness;
  const std::vector<std::string> bodies = {
      "var t = 0; for (var i = 0; i < n; i++) t += i; return t;",
      "var t = 0; for (var i = n; i > 0; i--) { if (i % 3 == 0) continue; t = t * 2 + i; if (t > 100000) break; } "
      "return t;",
      "var t = 0, j; for (var i = 0; i < n; i++) for (j = i; j <= n; j += 2) t++; return t;",
      "var t = 0, go = true; while (go) { t++; if (t >= n) go = false; } return t;",
      "var s = \"\"; while (s < \"aaaa\" || String.length(s) < n) s += \"a\"; return s;",
      "var t = 1; for (var i = 0; i != n; i++) { if (i > 2) t += 2; t = t + 1; } return t;",
      "var t = 1; for (var i = 0; i < n; i++) { if (i > 2) { t += 2; } else { t = t - 1; } t = t + 1; } return t;",
      // The library functions with an instruction of their own, given strings and integers and
      // given anything else.
      "var s = \"\", t = 0; for (var i = 0; i < n; i++) { s = s + String.toString(i % 3 == 0 ? i : i * 0.5) + "
      "String.toString(i > 4); t += String.length(s) + String.length(i * 10) + String.find(s, \"1\") + "
      "String.find(i * 11, 1); s = String.subString(s, i % 2 == 0 ? 1 : 1.5, \"9\"); if (String.length(s) > 30) s = "
      "String.subString(s, -2, 12); } return s + \",\" + t + String.toString(String.find(s, \"\")) + "
      "String.toString(String.length(invalid)) + String.subString(s, 2, 0) + String.subString(s, 99, 2) + "
      "String.toString(invalid);",
      // The operators given an integer constant on their right, given integers and anything else.
      "var t = 0, a = n, q = \"\", f = 0.5, x = 2147483647; for (var i = 0; i < n; i++) { a = (a * 3 + 7) % "
      "1000; t = t + (a div 7) - 2 + (a & 255) + (a << 2) + (a >> 1); q = q + (i % 2 == 0 ? 1.5 : \"2\") + "
      "1; f = f * 2 - 1 + a % 2; } return t + \",\" + q + \",\" + f + String.toString(x + 1) + "
      "String.toString(-x - 2) + String.toString(x * 2) + String.toString(\"5\" div 2) + "
      "String.toString(true % 3) + String.toString(\"x\" & 1) + String.toString(2.5 << 1) + "
      "String.toString(\"8\" >> 1) + String.toString(invalid + 1) + String.toString(7 div 0) + "
      "String.toString(7 % 0) + String.toString(-7 % 3) + String.toString(-7 div 2) + String.toString(true "
      "+ 1) + String.toString(\"1\" - 1) + String.toString(1.5 - 1);",
      // Comparisons with an integer constant on their right: loop tests, with a step and without,
      // branches, and values, given integers and anything else.
      "var t = 0; for (var i = 0; i < 10; i++) { t = t + i * n; if (t >= 40) t -= 3; } var w = 0; while (w "
      "< 3) w++; var b = t < 5; return t + \",\" + w + b + (\"a\" < 3) + (\"5\" > 3) + (1.5 >= 1) + (true "
      "== 1) + String.toString(invalid == 2);",
  };
  std::string units =
      "files['http://h.test/s/shapes.wmls'] = {status: 200, contentType: 'text/vnd.wap.wmlscript', text: ["
      "'function id(x) { return x; }'";
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    units += ", 'extern function t" + std::to_string(i) + "(n) { " + bodies[i] + " }'";
    units += ", 'extern function l" + std::to_string(i) + "(n) { id(0); " + bodies[i] + " }'";
  }
  harness.context().evaluate(units + "].join('\\n')};");
  harness.context().evaluate(R"js(
    // The smallest budget within which fn(n) ends, by bisection.
    function smallestBudget(fn, n) {
      var low = 1, high = 1000000;
      while (low < high) {
        var mid = Math.floor((low + high) / 2), ended = false;
        var host = { getDeckUrl: function () { return 'http://h.test/s/deck.wml'; }, showError: function () {},
          load: function (url, done) { done(files[url]); }, maxInstructions: mid };
        LanyouWmlScript.run('shapes.wmls', fn, [n], host, function (r) { ended = r.ok; });
        if (ended) high = mid; else low = mid + 1;
      }
      return low;
    }
  )js");
  std::string call_cost;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    for (const char* n : {"0", "1", "7", "50"}) {
      SCOPED_TRACE(bodies[i] + " n = " + n);
      const std::string index = std::to_string(i);
      const std::string translated = harness.start(UnitForm::source, "shapes.wmls", "t" + index, n);
      EXPECT_FALSE(translated.starts_with("error")) << translated;
      EXPECT_EQ(harness.start(UnitForm::source, "shapes.wmls", "l" + index, n), translated);
      const std::string cost = harness.context().evaluate("smallestBudget('l" + index + "', " + n +
                                                          ") - smallestBudget('t" + index + "', " + n + ")");
      if (call_cost.empty()) call_cost = cost;
      EXPECT_EQ(cost, call_cost);
    }
  }
  EXPECT_EQ(call_cost, "5") << "id(0): CONST_0, CALL, POP and the callee's LOAD_VAR_S, RETURN";
}

TEST(WmlScriptBounds, HugeLiteralsAreRefusedBeforeTheyAreBuilt) {
  ScriptHarness harness;
  harness.context().evaluate(kMadeUnits);
  const long before = peak_rss_kib();
  EXPECT_EQ(harness.context().evaluate("LanyouWmlScript.compile(literalUnit(20000000)).error"),
            "第 1 行：字符串超过 64 KiB");
  EXPECT_EQ(harness.context().evaluate("LanyouWmlScript.verify(constantUnit(20000000)).error"),
            "编译后的单元已损坏：字符串常量 0 超过 64 KiB");
  EXPECT_LT(peak_rss_kib() - before, 256 * 1024) << "KiB of peak growth";
}

// Hand-made compiled units: a header, no constants, no pragmas, one extern function "f"
// with the given code. Each damaged one is refused before any of it runs.
TEST(WmlScriptCompiledUnits, DamagedUnitsAreRefusedBeforeRunning) {
  ScriptHarness harness;
  harness.context().evaluate(R"js(
    function unitWith(code, version) {
      var body = [0, 106, 0, 1, 1, 0, 1, 102, 0, 0, code.length].concat(code);
      return [version || 1, body.length].concat(body);
    }
    function runBytes(bytes) {
      files['http://h.test/s/made.wmls'] = {status: 200, contentType: 'application/vnd.wap.wmlscriptc', bytes: bytes};
      LanyouWmlScript.forget(state.host);
      state.log = [];
      runAgain('made.wmls', 'f', '');
      return resultText() + ' | ' + state.log.filter(function (l) { return l.indexOf('alert') === 0; }).length;
    }
    startScript('s', 'control.wmls', 'callLocal', '', {});
  )js");
  // Each starts with an alert (const_es, call_lib Dialogs.alert) so that running would show.
  const std::array<std::pair<const char*, const char*>, 12> units = {{
      {"unitWith([0x17, 0x0A, 2, 5, 0x15, 0x3A])", "pending | 1"},
      // The operand stack: a POP with nothing left to take, a RETURN reached with one value by
      // the jump and with two past it, and a short-circuit operator without its jump.
      {"unitWith([0x17, 0x0A, 2, 5, 0x37, 0x37, 0x3A])", "偏移 5：POP 要从操作数栈取 1 个值，栈中却只有 0 个"},
      {"unitWith([0x17, 0x0A, 2, 5, 0x19, 0xC1, 0x14, 0x3A])",
       "偏移 7：操作数栈在此处的深度随路径而异：一条路径上有 1 个值，另一条上有 2 个"},
      {"unitWith([0x17, 0x0A, 2, 5, 0x34, 0x3A])", "偏移 4：短路运算符之后没有紧跟只属于它的条件跳转"},
      {"unitWith([0x17, 0x0A, 2, 5, 0x3F])", "未知指令 63"},
      {"unitWith([0x17, 0x0A, 2, 5, 0x02, 0, 9, 0x3A])", "跳转落在函数之外或指令中间"},
      {"unitWith([0x17, 0x0A, 2, 5, 0x81, 0x02, 0, 0, 0x3A])", "跳转落在函数之外或指令中间"},
      {"unitWith([0x17, 0x0A, 2, 5, 0x12, 4, 0x3A])", "常量 4 不存在"},
      {"unitWith([0x17, 0x0A, 2, 5, 0xE3, 0x3A])", "变量 3 不存在"},
      {"unitWith([0x17, 0x0A, 2, 9, 0x3A])", "库函数 9.2 不存在"},
      {"unitWith([0x15, 0x3A], 0x31)", "版本 4.1 不是 WMLScript 1.1 或 1.2"},
      {"unitWith([0x17, 0x0A, 2, 5, 0x3A]).slice(0, -1)", "长度字段为"},
  }};
  for (const auto& [bytes, expected] : units) {
    const auto result = harness.context().evaluate(std::string("runBytes(") + bytes + ")");
    EXPECT_NE(result.find(expected), std::string::npos) << bytes << " gave " << result;
    if (std::string(expected) != "pending | 1") {
      EXPECT_NE(result.find("编译后的单元已损坏"), std::string::npos) << result;
      EXPECT_NE(result.find("| 0"), std::string::npos) << bytes << " ran before it was refused";
    }
  }
}

// The disassembler lists every instruction of a small unit with its operands, what they name and
// the source line the compiler recorded for it; without the lines, and for a damaged unit, it
// says so.
TEST(WmlScriptCompiledUnits, DisassemblyListsEachInstructionWithItsSourceLine) {
  ScriptHarness harness;
  const std::string listing = harness.context().evaluate(R"js(
    var compiled = LanyouWmlScript.compile('extern function f(a) {\n  var s = "abc";\n' +
      '  if (a > 2 && a < 9) s = s + String.length(s);\n  return s;\n}\nfunction g() { return 1.5; }');
    var unit = LanyouWmlScript.disassemble(compiled.bytes, compiled.lines);
    [unit.constants.join(' ')].concat(unit.functions.map(function (f) {
      return [f.index + ' ' + f.name + ' ' + f.params + ' ' + f.locals].concat(f.instructions.map(function (i) {
        return i.offset + ' ' + i.line + ' ' + i.text;
      })).join('\n');
    })).join('\n') + '\n' + LanyouWmlScript.disassemble(compiled.bytes).functions[1].instructions[0].line + '\n' +
      LanyouWmlScript.disassemble(compiled.bytes.slice(0, -1)).error;
  )js");
  EXPECT_EQ(listing,
            "'abc' 2 9 1.5\n"
            "0 f 1 1\n"
            "0 2 LOAD_CONST_S 0 ; 'abc'\n"
            "1 2 STORE_VAR_S 1\n"
            "2 3 LOAD_VAR_S 0\n"
            "3 3 LOAD_CONST_S 1 ; 2\n"
            "4 3 GT\n"
            "5 3 SCAND\n"
            "6 3 TJUMP_FW_W 4 ; to 13\n"
            "9 3 LOAD_VAR_S 0\n"
            "10 3 LOAD_CONST_S 2 ; 9\n"
            "11 3 LT\n"
            "12 3 TOBOOL\n"
            "13 3 TJUMP_FW_W 7 ; to 23\n"
            "16 3 LOAD_VAR_S 1\n"
            "17 3 LOAD_VAR_S 1\n"
            "18 3 CALL_LIB 0 2 ; String.length\n"
            "21 3 ADD\n"
            "22 3 STORE_VAR_S 1\n"
            "23 4 LOAD_VAR_S 1\n"
            "24 4 RETURN\n"
            "25 5 RETURN_ES\n"
            "1 null 0 0\n"
            "0 6 LOAD_CONST_S 3 ; 1.5\n"
            "1 6 RETURN\n"
            "2 6 RETURN_ES\n"
            "null\n"
            "编译后的单元已损坏：长度字段为 57 字节，实际却有 56 字节");
}

// Units this compiler writes are read by Kannel's disassembler, extern names and all.
TEST(WmlScriptCompiledUnits, KannelReadsWhatTheCompilerWrites) {
  const std::string disassembler = WMLSDASM_PATH;
  if (disassembler.empty() || disassembler.find("NOTFOUND") != std::string::npos)
    GTEST_SKIP() << "wmlsdasm is not installed";
  ScriptHarness harness;
  const auto path =
      std::filesystem::temp_directory_path() / ("lanyou_wmlscript_" + std::to_string(::getpid()) + ".wmlsc");
  const std::string bytes = harness.context().evaluate(
      "Array.from(LanyouWmlScript.compile(files['http://h.test/s/operators.wmls'].text).bytes).join(',')");
  {
    std::ofstream out(path, std::ios::binary);
    std::size_t start = 0;
    while (start < bytes.size()) {
      const auto comma = bytes.find(',', start);
      out.put(static_cast<char>(std::stoi(bytes.substr(start, comma - start))));
      start = comma == std::string::npos ? bytes.size() : comma + 1;
    }
  }
  std::string listing;
  if (FILE* pipe = ::popen((disassembler + " -n -f " + path.string() + " 2>&1").c_str(), "r")) {
    std::array<char, 4096> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) listing += buffer.data();
    ::pclose(pipe);
  }
  std::filesystem::remove(path);
  for (const char* name : {"add", "compareAll", "compound", "escapes"}) {
    EXPECT_NE(listing.find(std::string("  ") + name + " "), std::string::npos) << name << " missing from\n" << listing;
  }
  EXPECT_NE(listing.find("b_rszshift"), std::string::npos) << listing;
}

}  // namespace
}  // namespace lanyou::wmlscript
