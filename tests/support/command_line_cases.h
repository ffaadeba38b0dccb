// A table of command lines for one program, each with the exit status it must end with and a
// text its standard output and error must hold. Start at expect_command_lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace lanyou::test_support {

struct CommandLineCase {
  std::vector<std::string> arguments;
  int exit_code;
  std::string out_has;  // empty: anything
  std::string err_has;
};

// Runs `program` with each case's arguments and `env`, and checks what it did.
inline void expect_command_lines(const std::string& program, const std::vector<CommandLineCase>& cases,
                                 const EnvList& env = {}) {
  for (const CommandLineCase& c : cases) {
    SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const RunResult result = run_process(argv, std::chrono::seconds(20), env);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_NE(result.out.find(c.out_has), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err_has), std::string::npos) << result.err;
  }
}

}  // namespace lanyou::test_support
