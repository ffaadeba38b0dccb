// Child processes for tests: start a real program, wait for it with a time-out, read its output.
// Start reading at run_process for one-shot commands (run_curl for curl), ChildProcess for servers.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_dir.h"

namespace lanyou::test_support {

using EnvList = std::vector<std::pair<std::string, std::string>>;

// A started program. Its standard output and error go to files, so it never blocks on a pipe.
// The destructor kills it (SIGKILL) if it still runs and reaps it.
class ChildProcess {
 public:
  // argv[0] is looked up in PATH. env entries are set on top of this process's environment
  // (an empty value removes the variable). working_dir empty: this process's folder.
  explicit ChildProcess(const std::vector<std::string>& argv, const EnvList& env = {},
                        const std::string& working_dir = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // The exit status (128 + signal number when killed by a signal), or nothing if it still runs
  // when the time-out ends.
  std::optional<int> wait_for_exit(std::chrono::milliseconds timeout);
  bool running();
  void send_signal(int signal);

  std::string stdout_text() const { return files_.read("stdout"); }
  std::string stderr_text() const { return files_.read("stderr"); }

 private:
  TempDir files_;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

struct RunResult {
  int exit_code = -1;  // -1 when the program had to be killed at the time-out
  std::string out;
  std::string err;
};

RunResult run_process(const std::vector<std::string>& argv,
                      std::chrono::milliseconds timeout = std::chrono::seconds(20), const EnvList& env = {});

// curl -sS <args>, with a 20 s ceiling of its own so a test never hangs on it.
RunResult run_curl(const std::vector<std::string>& args, std::chrono::milliseconds timeout = std::chrono::seconds(25));

}  // namespace lanyou::test_support
