// The real browser as the whole-program tests run it: a copy in a temporary program folder under
// a name of the test's own, told to use a companion of the test's own name too. Its start-up ends
// every process named like the companion and its shutdown every process named like itself, so
// with both names unique a run ends only what the test started. Start with ProgramCopy::start.
#pragma once

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lanyou::shell {

class ProgramCopy {
 public:
  // Copies the built browser (LANYOU_PROGRAM) into a new temporary folder. The folder holds no
  // companion, so the start-up's launch of one fails and nothing else is started.
  ProgramCopy();

  // The program's folder: its settings file lives here.
  const std::filesystem::path& folder() const { return folder_.path(); }
  const std::filesystem::path& program() const { return program_; }
  const std::string& companion_name() const { return companion_name_; }

  // The environment of a run: the companion's name, and the companion's address and the update
  // check's version page on the discard port, where nothing listens; then `extra`, whose entries
  // replace these.
  test_support::EnvList environment(const test_support::EnvList& extra = {}) const;
  // Starts the copy with `arguments` in environment(extra).
  std::unique_ptr<test_support::ChildProcess> start(const std::vector<std::string>& arguments = {},
                                                    const test_support::EnvList& extra = {}) const;

 private:
  test_support::TempDir folder_;
  std::filesystem::path program_;
  std::string companion_name_;
};

}  // namespace lanyou::shell
