// What the deck inspector reads of a page: the WML runtime's inspect() answer and the WMLScript
// bridge's, parsed from their JSON text, and the scripts that ask for them. The page's answer is
// only shown, never trusted for anything else. Start with PageState.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::inspector {

struct WmlVariable {
  std::string name;
  std::string value;
};

struct PageState {
  std::vector<WmlVariable> variables;
  // Entries of the tab's history that belong to this context, before the current one.
  int history_depth = 0;
  std::string referrer;
  bool has_card = false;
  std::string card_id;
  std::string card_title;
  bool has_timer = false;
  std::string timer_name;
  double timer_left_ms = 0;
  bool timer_paused = false;
};

struct ScriptUnit {
  std::string url;
  int status = 0;
  std::string content_type;
  long size = 0;
};

struct ScriptCall {
  std::string library;
  std::string name;
  std::vector<std::string> args;
};

// Where a script stopped: its function, the offset of the failing instruction in that function's
// code (-1 when no function ran) and, for a unit compiled from source in the page, the source
// line of that instruction (-1 otherwise).
struct ScriptError {
  std::string unit;
  std::string function;
  int function_index = -1;
  int offset = -1;
  int line = -1;
  std::string message;
};

struct ScriptLog {
  std::vector<ScriptUnit> units;
  std::vector<ScriptCall> calls;
  std::vector<ScriptError> errors;
};

// The script whose value is the runtime's inspect() text, and the one of the script bridge's log
// of the same runtime; both give "null" on a page without the runtime.
extern const char* const kPageStateScript;
extern const char* const kScriptLogScript;
// Scripts that set a variable and that act on the card's timer ("pause", "resume", "fire"),
// their values written as JavaScript string literals.
std::string set_variable_script(std::string_view name, std::string_view value);
std::string timer_script(std::string_view action);

// One function of a unit as the engine disassembles it: each instruction with its offset, its
// text and the source line it was compiled from (0 when unknown).
struct DisassembledInstruction {
  int offset = 0;
  std::string text;
  int line = 0;
};
struct DisassembledFunction {
  int index = 0;
  std::string name;
  int params = 0;
  int locals = 0;
  std::vector<DisassembledInstruction> instructions;
};
struct Disassembly {
  std::string error;
  std::vector<DisassembledFunction> functions;
  // The unit's source text; empty for a compiled unit.
  std::string source;
};

// The script whose value is the JSON text of the page's engine's disassembly of the unit the
// runtime last loaded from `url`.
std::string disassembly_script(std::string_view url);

// Nothing when the text is no such answer.
std::optional<PageState> parse_page_state(std::string_view json);
std::optional<ScriptLog> parse_script_log(std::string_view json);
std::optional<Disassembly> parse_disassembly(std::string_view json);

// The unit's source, each line numbered, with the instructions compiled from it below it; a
// function's header before its first line. A compiled unit has its instructions alone.
std::string listing_text(const Disassembly& disassembly);

}  // namespace lanyou::inspector
