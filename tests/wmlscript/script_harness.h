// A test host for the WMLScript engine inside a JavaScriptCore context: it serves the units of
// tests/wmlscript/units, records what a script asks of the browser, and answers dialogs when the
// test says so. Start with ScriptHarness::start.
#pragma once

#include "wmlscript/script_context.h"

#include <string>
#include <vector>

namespace lanyou::wmlscript {

// Where the harness serves the units: as source text, or compiled by wmlsc.
enum class UnitForm { source, compiled };

class ScriptHarness {
 public:
  ScriptHarness();

  // Starts unit#function(args) for a deck in the folder of the given form, with the variables
  // given as a JavaScript object literal. Gives the report (see report()).
  std::string start(UnitForm form, const std::string& unit, const std::string& function, const std::string& args,
                    const std::string& vars = "{}");
  // Answers the oldest open dialog ("" for alert, "true"/"false" for confirm, text for prompt).
  std::string answer(const std::string& reply);
  // The result of the running script as "pending", a value description or "error: message".
  std::string result();
  // What the script asked of the browser, one entry per call.
  std::vector<std::string> log();
  // The addresses the engine loaded, in order.
  std::vector<std::string> loads();
  std::string variable(const std::string& name);

  ScriptContext& context() { return context_; }

 private:
  std::vector<std::string> lines_of(const std::string& array);

  ScriptContext context_;
};

}  // namespace lanyou::wmlscript
