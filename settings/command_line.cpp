// Reads a program's command line by the rules in command_line.h.
#include "settings/command_line.h"

#include "lanyou/build_settings.h"

namespace lanyou::settings {

namespace {

int refuse(const ProgramUsage& usage, std::ostream& err, const std::string& what) {
  err << usage.name << ": " << what << "\nTry '" << usage.name << " --help' for more information.\n";
  return 2;
}

}  // namespace

CommandLine read_command_line(int argc, const char* const* argv, const ProgramUsage& usage, std::ostream& out,
                              std::ostream& err) {
  CommandLine line;
  bool options_ended = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (!options_ended && argument == "--") {
      options_ended = true;
      continue;
    }
    if (!options_ended && argument.size() > 1 && argument.front() == '-') {
      if (argument == "--help" || argument == "-h") {
        out << "Usage: " << usage.name << (usage.synopsis.empty() ? "" : " ") << usage.synopsis << "\n"
            << usage.description;
        line.exit_status = 0;
      } else if (argument == "--version") {
        out << usage.name << " " << build_settings::kVersion << "\n";
        line.exit_status = 0;
      } else {
        line.exit_status = refuse(usage, err, "unknown option '" + std::string(argument) + "'");
      }
      return line;
    }
    if (line.operands.size() == usage.max_operands) {
      line.exit_status = refuse(usage, err,
                                usage.max_operands == 0 ? "takes no arguments: '" + std::string(argument) + "'"
                                                        : "too many arguments: '" + std::string(argument) + "'");
      return line;
    }
    line.operands.emplace_back(argument);
  }
  return line;
}

}  // namespace lanyou::settings
