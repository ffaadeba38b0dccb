// The browser copied under a name of the test's own, with a companion name of its own.
#include "tests/shell/program_copy.h"

#include "service/process_control.h"
#include "tests/support/unique_name.h"

namespace lanyou::shell {

// The members initialise in the order the class declares them, so folder_ must stay declared
// before program_, whose path is built from it.
ProgramCopy::ProgramCopy()
    : program_(folder_.path() / test_support::unique_program_name("lanyou")),
      companion_name_(test_support::unique_program_name(service::kServiceExecutableName)) {
  // Throws if the copy fails, so a constructed ProgramCopy has its program file in place.
  std::filesystem::copy_file(LANYOU_PROGRAM, program_);
}

test_support::EnvList ProgramCopy::environment(const test_support::EnvList& extra) const {
  test_support::EnvList env = {{"LANYOU_COMPANION_EXECUTABLE", companion_name_},
                               {"LANYOU_COMPANION", "127.0.0.1:9"},
                               {"LANYOU_VERSION_URL", "http://127.0.0.1:9/version.php"}};
  // Nothing is removed here: when the update test passes LANYOU_VERSION_URL, the list holds that
  // name twice, the test's value last, so replacing a default relies on the later entry winning.
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::unique_ptr<test_support::ChildProcess> ProgramCopy::start(const std::vector<std::string>& arguments,
                                                               const test_support::EnvList& extra) const {
  // The copy's full path goes first, as nothing else tells ChildProcess which file to run.
  std::vector<std::string> argv = {program_.string()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return std::make_unique<test_support::ChildProcess>(argv, environment(extra));
}

}  // namespace lanyou::shell
