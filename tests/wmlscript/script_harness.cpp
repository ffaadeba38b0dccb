// The test host of the WMLScript engine. Start with kHostScript, the host in JavaScript.
#include "tests/wmlscript/script_harness.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

namespace lanyou::wmlscript {
namespace {

// Runs WMLScript functions in a JavaScript context against a host object that records calls
// instead of acting on them. The constructor fills a table of files by URL, and the host's load
// answers from it at once, with a 404 for an unknown URL. A dialog puts its callback in a queue,
// so a script that opens one stays pending until answer() replies. The state object holds
// variables, log, loads, dialogs and result; start() makes a new one and the other methods read
// it, so start() has to come first.
constexpr const char* kHostScript = R"js(
var files = {};
var state = null;
function makeHost(state, deck) {
  return {
    getDeckUrl: function () { return deck; },
    getVar: function (n) { return state.vars[n]; },
    setVar: function (n, v) { state.vars[n] = v; return true; },
    go: function (u) { state.log.push('go ' + u); },
    prev: function () { state.log.push('prev'); },
    newContext: function () { state.log.push('newContext'); },
    getCurrentCard: function () { return deck + '#c1'; },
    refresh: function () { state.log.push('refresh'); },
    alert: function (t, done) { state.log.push('alert ' + t); state.dialogs.push(function () { done(); }); },
    confirm: function (t, ok, cancel, done) {
      state.log.push('confirm ' + t + ' [' + ok + '/' + cancel + ']');
      state.dialogs.push(function (a) { done(a === 'true'); });
    },
    prompt: function (t, d, done) { state.log.push('prompt ' + t + ' [' + d + ']'); state.dialogs.push(done); },
    load: function (url, done) {
      state.loads.push(url);
      done(files[url] || { status: 404, contentType: 'text/plain', text: '' });
    },
    showError: function (t) { state.log.push('error ' + t); },
    maxInstructions: 2000000
  };
}
function startScript(folder, unit, fn, args, vars) {
  state = { vars: vars, log: [], loads: [], dialogs: [], result: null };
  state.host = makeHost(state, 'http://h.test/' + folder + '/deck.wml');
  LanyouWmlScript.run(unit, fn, args, state.host, function (r) { state.result = r; });
}
function runAgain(unit, fn, args) {
  state.result = null;
  LanyouWmlScript.run(unit, fn, args, state.host, function (r) { state.result = r; });
}
function resultText() {
  if (state.result === null) return 'pending';
  return state.result.ok ? state.result.value : 'error: ' + state.result.error;
}
)js";

// Writes the text as a single-quoted JavaScript literal, with a backslash before quotes and
// backslashes: it's becomes 'it\'s'. Line breaks pass through as they are and would end the
// literal early, so the text must hold none.
std::string js_string(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'' || c == '\\') out += '\\';
    out += c;
  }
  return out + "'";
}

// Binary mode keeps the bytes of compiled units as they are. A file that cannot be opened reads as
// empty.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ScriptHarness::ScriptHarness() {
  // Has to run before the loop, which fills the files table this script declares.
  context_.evaluate(kHostScript);
  // Source units under /s/, the same units compiled by wmlsc under /c/, and one text file
  // in both for URL.loadString.
  for (const auto& entry : std::filesystem::directory_iterator(LANYOU_WMLSCRIPT_UNITS)) {
    // The name goes into JavaScript literals below without js_string, so files in this folder must
    // have no quote or backslash in their names.
    const auto name = entry.path().filename().string();
    const auto content = read_file(entry.path());
    if (entry.path().extension() == ".wmls") {
      // One global is reused for each file. The table entry takes its value when the next script
      // runs, so setting it again leaves earlier entries alone.
      context_.set_string("unitText", content);
      context_.evaluate("files['http://h.test/s/" + name +
                        "'] = {status: 200, contentType: 'text/vnd.wap.wmlscript', text: unitText};");
    } else if (entry.path().extension() == ".wmlsc") {
      context_.set_bytes("unitBytes", {reinterpret_cast<const std::uint8_t*>(content.data()), content.size()});
      // Drops the last letter, so browser.wmlsc is served as /c/browser.wmls. A test then names a
      // unit the same way in both forms, and only the folder differs.
      context_.evaluate("files['http://h.test/c/" + name.substr(0, name.size() - 1) +
                        "'] = {status: 200, contentType: 'application/vnd.wap.wmlscriptc', bytes: unitBytes};");
    } else {
      context_.set_string("unitText", content);
      for (const char* folder : {"s", "c"}) {
        context_.evaluate(std::string("files['http://h.test/") + folder + "/" + name +
                          "'] = {status: 200, contentType: 'text/plain; charset=utf-8', text: unitText};");
      }
    }
  }
}

std::string ScriptHarness::start(UnitForm form, const std::string& unit, const std::string& function,
                                 const std::string& args, const std::string& vars) {
  // The variables go in unquoted, as a JavaScript object such as {age: '41'}, while the unit,
  // function and arguments are quoted as strings.
  context_.evaluate("startScript('" + std::string(form == UnitForm::source ? "s" : "c") + "', " + js_string(unit) +
                    ", " + js_string(function) + ", " + js_string(args) + ", " + vars + ");");
  return result();
}

std::string ScriptHarness::answer(const std::string& reply) {
  // Answers the oldest waiting dialog, and one must be waiting. The reply arrives as text: an
  // alert ignores it, a confirm takes exactly true as yes and anything else as no, and a prompt
  // passes it on.
  context_.evaluate("state.dialogs.shift()(" + js_string(reply) + ");");
  return result();
}

// Gives pending while the script has not ended, then its value, or the error after "error: ".
std::string ScriptHarness::result() { return context_.evaluate("resultText()"); }

std::vector<std::string> ScriptHarness::log() { return lines_of("state.log"); }

// Holds each URL asked for, in order, including those answered with 404, because the host records
// it before looking it up.
std::vector<std::string> ScriptHarness::loads() { return lines_of("state.loads"); }

// Joins the array with line breaks and splits it again, so an entry that itself holds a line break
// comes back as two. An empty array gives an empty list.
std::vector<std::string> ScriptHarness::lines_of(const std::string& array) {
  std::vector<std::string> entries;
  std::istringstream lines(context_.evaluate(array + ".join('\\n')"));
  for (std::string line; std::getline(lines, line);) entries.push_back(line);
  return entries;
}

std::string ScriptHarness::variable(const std::string& name) {
  // String() turns a variable that was never set into undefined, which a test can tell from one
  // set to empty text.
  return context_.evaluate("String(state.vars[" + js_string(name) + "])");
}

}  // namespace lanyou::wmlscript
