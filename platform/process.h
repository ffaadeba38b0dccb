// Processes as the program needs them: the calling user's running executables, termination by
// identifier, and a detached launch. Start at list_own_processes; service/process_control builds on it.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace lanyou::platform {

struct ProcessEntry {
  pid_t pid;
  // The path of the executable the process runs (the target of /proc/PID/exe).
  std::string executable;
};

// The processes whose real user is the calling process's, in increasing identifier order, each
// with the path of its executable. Processes whose executable cannot be read (kernel threads,
// zombies) are left out: they run no executable file that could match a name.
std::vector<ProcessEntry> list_own_processes();

// Ends the process at once (SIGKILL), without a chance to clean up, like a forced termination.
// Returns whether the signal was delivered.
bool kill_process(pid_t pid);

// Ends the calling process at once with `status`, as a forced termination with an exit code
// does: no destructor, handler or atexit function runs. Buffered standard output is written first.
[[noreturn]] void end_this_process(int status);

// Starts the program `argv` names (argv[0]: a path, or a bare name looked up in PATH as a shell
// does) with the rest of `argv` as its arguments, in its own session, `working_dir` as its
// working folder, standard input, output and error on /dev/null, no other inherited descriptors
// and default signal handling. The program is not a child of the caller (it is handed to init
// through an intermediate process), so it never has to be waited for and never lingers as a
// zombie. Returns its process identifier once it has started; throws std::system_error when the
// program is not found, the working folder cannot be entered or the program cannot be executed.
pid_t launch_detached(const std::vector<std::string>& argv, const std::filesystem::path& working_dir);

}  // namespace lanyou::platform
