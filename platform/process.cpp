// Walks /proc for the calling user's processes, kills by identifier, and launches detached programs.
// Start at launch_detached: its double fork is the one delicate part; the children call only
// async-signal-safe functions, because the parent may have many threads.
#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <system_error>

extern char** environ;

namespace lanyou::platform {
namespace {

// The real user of a process, from the "Uid:" line of /proc/PID/status.
bool real_uid_of(pid_t pid, uid_t& uid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Uid:", 0) == 0) {
      char* end = nullptr;
      unsigned long value = std::strtoul(line.c_str() + 4, &end, 10);
      if (end == line.c_str() + 4) return false;
      uid = static_cast<uid_t>(value);
      return true;
    }
  }
  return false;
}

bool executable_of(pid_t pid, std::string& executable) {
  std::error_code error;
  std::filesystem::path target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  if (error) return false;
  executable = target.string();
  // A program file replaced on disk while it runs (an update) still names its old path, with
  // this mark; it is the same program, so the mark goes.
  constexpr std::string_view kDeleted = " (deleted)";
  if (executable.ends_with(kDeleted)) executable.resize(executable.size() - kDeleted.size());
  return true;
}

std::optional<pid_t> pid_of_entry(const char* name) {
  if (*name == '\0') return std::nullopt;
  pid_t pid = 0;
  for (const char* c = name; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return std::nullopt;
    pid = pid * 10 + (*c - '0');
  }
  return pid;
}

// Messages from the launch's intermediate process and the program's process to the caller.
struct LaunchMessage {
  enum Kind : int { started, fork_failed, chdir_failed, exec_failed } kind;
  int value;  // the process identifier for `started`, else errno
};

void send(int fd, LaunchMessage message) {
  while (::write(fd, &message, sizeof message) < 0 && errno == EINTR) {
  }
}

// Runs in the program's own process, between fork and exec: async-signal-safe calls only.
[[noreturn]] void become_detached_program(const char* program, char* const argv[], const char* working_dir,
                                          int report_fd, int max_fd) {
  ::setsid();
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int signal = 1; signal < NSIG; ++signal) ::sigaction(signal, &default_action, nullptr);

  if (::chdir(working_dir) != 0) {
    send(report_fd, {LaunchMessage::chdir_failed, errno});
    ::_exit(127);
  }
  int null_fd = ::open("/dev/null", O_RDWR);
  if (null_fd >= 0) {
    for (int fd = 0; fd <= 2; ++fd) ::dup2(null_fd, fd);
    if (null_fd > 2) ::close(null_fd);
  }
  // Every other descriptor closes at exec, the report pipe included: its closing tells the
  // caller that the exec worked.
  if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd < max_fd; ++fd) ::fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  ::execve(program, argv, environ);
  send(report_fd, {LaunchMessage::exec_failed, errno});
  ::_exit(127);
}

// The file a shell would run for `name`: `name` itself when it holds a "/", else the first
// executable file of that name in the folders of PATH.
std::string program_file(const std::string& name) {
  if (name.find('/') != std::string::npos) return name;
  const char* path = std::getenv("PATH");
  std::string_view folders = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::string_view folder = folders.substr(0, folders.find(':'));
    const std::filesystem::path candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
    std::error_code error;
    if (std::filesystem::is_regular_file(candidate, error) && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate.string();
    }
    if (folder.size() == folders.size()) break;
    folders.remove_prefix(folder.size() + 1);
  }
  throw std::system_error(ENOENT, std::generic_category(), "cannot find " + name);
}

}  // namespace

std::vector<ProcessEntry> list_own_processes() {
  std::vector<ProcessEntry> entries;
  std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
  if (!proc) return entries;
  const uid_t me = ::getuid();
  while (const dirent* entry = ::readdir(proc.get())) {
    std::optional<pid_t> pid = pid_of_entry(entry->d_name);
    if (!pid) continue;
    uid_t owner = 0;
    std::string executable;
    if (!real_uid_of(*pid, owner) || owner != me) continue;
    if (!executable_of(*pid, executable)) continue;
    entries.push_back({*pid, std::move(executable)});
  }
  std::sort(entries.begin(), entries.end(), [](const ProcessEntry& a, const ProcessEntry& b) { return a.pid < b.pid; });
  return entries;
}

bool kill_process(pid_t pid) { return pid > 0 && ::kill(pid, SIGKILL) == 0; }

void end_this_process(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(status);
}

pid_t launch_detached(const std::vector<std::string>& arguments, const std::filesystem::path& working_dir) {
  if (arguments.empty()) throw std::system_error(EINVAL, std::generic_category(), "launch of nothing");
  // Everything the children need is prepared here, before fork.
  const std::string program_text = program_file(arguments[0]);
  const std::string working_dir_text = working_dir.string();
  std::vector<std::string> argument_texts = arguments;
  std::vector<char*> argv;
  for (std::string& argument : argument_texts) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const long open_max = ::sysconf(_SC_OPEN_MAX);
  const int max_fd = open_max > 0 && open_max < 65536 ? static_cast<int>(open_max) : 65536;

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe2");

  const pid_t intermediate = ::fork();
  if (intermediate < 0) {
    int error = errno;
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    throw std::system_error(error, std::generic_category(), "fork");
  }
  if (intermediate == 0) {
    // The intermediate process: start the program and leave at once, so init adopts it.
    ::close(pipe_fds[0]);
    const pid_t program_pid = ::fork();
    if (program_pid == 0) {
      become_detached_program(program_text.c_str(), argv.data(), working_dir_text.c_str(), pipe_fds[1], max_fd);
    }
    if (program_pid < 0) {
      send(pipe_fds[1], {LaunchMessage::fork_failed, errno});
    } else {
      send(pipe_fds[1], {LaunchMessage::started, program_pid});
    }
    ::_exit(0);
  }

  ::close(pipe_fds[1]);
  while (::waitpid(intermediate, nullptr, 0) < 0 && errno == EINTR) {
  }
  // Reading ends when the program has executed (its end of the pipe closes at exec) or failed.
  pid_t started = -1;
  int failure = 0;
  std::string operation;
  LaunchMessage message{};
  for (;;) {
    ssize_t got = ::read(pipe_fds[0], &message, sizeof message);
    if (got < 0 && errno == EINTR) continue;
    if (got != static_cast<ssize_t>(sizeof message)) break;
    switch (message.kind) {
      case LaunchMessage::started: started = message.value; break;
      case LaunchMessage::fork_failed:
        failure = message.value;
        operation = "fork";
        break;
      case LaunchMessage::chdir_failed:
        failure = message.value;
        operation = "cannot enter " + working_dir_text;
        break;
      case LaunchMessage::exec_failed:
        failure = message.value;
        operation = "cannot execute " + program_text;
        break;
    }
  }
  ::close(pipe_fds[0]);
  if (failure != 0) throw std::system_error(failure, std::generic_category(), operation);
  if (started < 0) throw std::system_error(ECHILD, std::generic_category(), "launch of " + program_text);
  return started;
}

}  // namespace lanyou::platform
