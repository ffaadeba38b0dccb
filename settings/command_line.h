// The command-line rules that every program of the browser follows, as Linux programs do:
// --help and --version print and end the program at once, an option nobody knows is refused.
// Start at read_command_line.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::settings {

// What a program says of itself in --help, and how many operands it takes.
struct ProgramUsage {
  std::string_view name;         // the executable's name, as the messages give it
  std::string_view synopsis;     // what follows the name on the usage line, e.g. "[URL]"
  std::string_view description;  // the rest of the help text, one or more whole lines
  std::size_t max_operands = 0;
};

// The operands to run with, or the status to end with at once (0 after --help or --version,
// 2 after an option or operand that is refused).
struct CommandLine {
  std::vector<std::string> operands;
  std::optional<int> exit_status;
};

// Reads argv[1..]. Help and version go to `out`, refusals to `err` with a hint at --help.
// "--" ends the options: what follows is an operand even when it starts with "-".
CommandLine read_command_line(int argc, const char* const* argv, const ProgramUsage& usage, std::ostream& out,
                              std::ostream& err);

}  // namespace lanyou::settings
