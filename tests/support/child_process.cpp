// Child processes through posix_spawnp (safe in a test process that already runs threads).
// Start reading at the ChildProcess constructor.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>
#include <map>
#include <stdexcept>
#include <thread>

// Starts a program with its output going to files in a temporary folder, then follows it by
// polling waitpid. The constructor merges the environment, builds the argument arrays and spawns.
// wait_for_exit is where an exit is noticed, and it stores the decoded result in status_. An empty
// status_ therefore means the child hasn't been reaped and pid_ is still its own, which
// send_signal and the destructor rely on before they signal it. run_process and run_curl wrap one
// whole life of a child.
extern char** environ;

namespace lanyou::test_support {
namespace {

std::vector<std::string> merged_environment(const EnvList& overrides) {
  // Keyed by name, so an override replaces the inherited entry instead of adding a second one.
  // With A=1 and B=2 inherited, the overrides {A, ""} and {B, "3"} leave only B=3.
  std::map<std::string, std::string> vars;
  for (char** entry = environ; *entry; ++entry) {
    std::string text(*entry);
    auto equals = text.find('=');
    if (equals != std::string::npos) vars[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [name, value] : overrides) {
    if (value.empty()) {
      vars.erase(name);
    } else {
      vars[name] = value;
    }
  }
  std::vector<std::string> out;
  for (const auto& [name, value] : vars) out.push_back(name + "=" + value);
  return out;
}

// The pointers lead into the strings themselves, so texts must outlive the result and stay
// unchanged while it is used. The closing nullptr marks the end of the array for posix_spawnp.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

// An exit with 3 gives 3, and death by SIGKILL (9) gives 128 + 9 = 137. A program that itself
// exits with 137 looks the same.
int decode_status(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const EnvList& env, const std::string& working_dir) {
  std::vector<std::string> args = argv;
  std::vector<std::string> vars = merged_environment(env);
  auto arg_pointers = pointers(args);
  auto var_pointers = pointers(vars);
  const std::string out_path = (files_.path() / "stdout").string();
  const std::string err_path = (files_.path() / "stderr").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child runs these actions in the order they are added, so the output files are opened
  // before any change of folder. Reading standard input gives end of file at once.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (!working_dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, working_dir.c_str());
  int error = posix_spawnp(&pid_, args.at(0).c_str(), &actions, nullptr, arg_pointers.data(), var_pointers.data());
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns its error number instead of setting errno. Throwing from the constructor
  // means the destructor doesn't run, so no signal goes out for a child that never started.
  if (error != 0) throw std::runtime_error("cannot start " + args[0] + ": " + std::strerror(error));
}

ChildProcess::~ChildProcess() {
  if (!status_) {
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
}

std::optional<int> ChildProcess::wait_for_exit(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!status_) {
    int status = 0;
    // Tried before the deadline is looked at, so a time-out of 0 still makes one check; running()
    // depends on that. After a success the loop never calls waitpid again, as the system may give
    // the pid to another process.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      status_ = decode_status(status);
    } else if (std::chrono::steady_clock::now() >= deadline) {
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  return status_;
}

bool ChildProcess::running() { return !wait_for_exit(std::chrono::milliseconds(0)); }

void ChildProcess::send_signal(int signal) {
  if (!status_) ::kill(pid_, signal);
}

RunResult run_process(const std::vector<std::string>& argv, std::chrono::milliseconds timeout, const EnvList& env) {
  ChildProcess child(argv, env);
  RunResult result;
  // At the time-out exit_code keeps its -1, and out and err hold what the child had written so
  // far. The child is killed when it goes out of scope on return.
  if (auto status = child.wait_for_exit(timeout)) result.exit_code = *status;
  result.out = child.stdout_text();
  result.err = child.stderr_text();
  return result;
}

RunResult run_curl(const std::vector<std::string>& args, std::chrono::milliseconds timeout) {
  // With the default time-out of 25 s, curl's own limit of 20 s strikes first, so a stalled
  // transfer ends with curl's exit status and message instead of -1.
  std::vector<std::string> argv = {"curl", "-sS", "--max-time", "20"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_process(argv, timeout);
}

}  // namespace lanyou::test_support
