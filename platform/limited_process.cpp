// run_limited: posix_spawn with the child's standard input on one end of a socket pair (so a
// write to a child that has gone fails with EPIPE instead of raising SIGPIPE), its standard
// output on a pipe, prlimit before any input goes out, and one poll loop over the input, the
// output and a pidfd of the child until it has ended or the deadline has passed.
// Start with run_limited.
#include "platform/limited_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace lanyou::platform {
namespace {

using Clock = std::chrono::steady_clock;

class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    reset();
    fd_ = std::exchange(other.fd_, -1);
    return *this;
  }
  ~Descriptor() { reset(); }
  int get() const { return fd_; }
  void reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_ = -1;
};

// The spawn's file actions and attributes, destroyed however the spawn goes.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
};

// The child until it is reaped: a child left running when the run ends early is killed, and
// every child is waited for, so none lingers as a zombie.
class Child {
 public:
  explicit Child(pid_t pid) : pid_(pid) {}
  ~Child() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      reap();
    }
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  pid_t pid() const { return pid_; }
  void kill() { ::kill(pid_, SIGKILL); }
  // Waits for the child's end; its wait status. When there is none to be had (someone else
  // reaped it), the status reads as a failure (exit status 255), never as success.
  int reap() {
    int status = 255 << 8;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_;
};

bool limit(pid_t pid, __rlimit_resource resource, rlim_t soft, rlim_t hard) {
  const rlimit value{soft, hard};
  return ::prlimit(pid, resource, &value, nullptr) == 0;
}

LimitedRun ended_by_status(int status, std::string output) {
  LimitedRun run;
  run.output = std::move(output);
  if (WIFSIGNALED(status)) {
    run.end = LimitedRun::End::signalled;
    run.value = WTERMSIG(status);
  } else {
    run.end = LimitedRun::End::exited;
    run.value = WEXITSTATUS(status);
  }
  return run;
}

LimitedRun not_started(int error) {
  LimitedRun run;
  run.end = LimitedRun::End::not_started;
  run.value = error;
  return run;
}

}  // namespace

LimitedRun run_limited(const std::filesystem::path& program, std::string_view input, const ProcessLimits& limits) {
  const Clock::time_point deadline = Clock::now() + limits.wall_time;
  int input_pair[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input_pair) != 0) return not_started(errno);
  Descriptor input_ours(input_pair[0]);
  Descriptor input_theirs(input_pair[1]);
  int output_pipe[2];
  if (::pipe2(output_pipe, O_CLOEXEC) != 0) return not_started(errno);
  Descriptor output_ours(output_pipe[0]);
  Descriptor output_theirs(output_pipe[1]);

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, input_theirs.get(), STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, output_theirs.get(), STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  // No descriptor of the caller's (its sockets above all) reaches the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
  sigset_t signals;
  sigemptyset(&signals);
  posix_spawnattr_setsigmask(&setup.attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&setup.attributes, &signals);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string program_text = program.string();
  char* argv[] = {program_text.data(), nullptr};
  pid_t pid = -1;
  if (const int error = ::posix_spawn(&pid, program_text.c_str(), &setup.actions, &setup.attributes, argv, environ);
      error != 0) {
    return not_started(error);
  }
  Child child(pid);
  input_theirs.reset();
  output_theirs.reset();
  // No core files and no files written at all, besides the limits asked for. A child that
  // cannot be limited does not run.
  if (!limit(pid, RLIMIT_CPU, limits.cpu_seconds, limits.cpu_seconds + 1) ||
      (kAddressSpaceLimited && !limit(pid, RLIMIT_AS, limits.address_space, limits.address_space)) ||
      !limit(pid, RLIMIT_CORE, 0, 0) || !limit(pid, RLIMIT_FSIZE, 0, 0)) {
    return not_started(errno);
  }

  // glibc's own pidfd_open lacks C linkage in its header, so the system call is made directly.
  Descriptor exit_watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  ::fcntl(input_ours.get(), F_SETFL, O_NONBLOCK);
  std::string output;
  std::size_t written = 0;
  if (input.empty()) ::shutdown(input_ours.get(), SHUT_WR);
  bool output_open = true;
  bool exited = false;
  while (output_open || !exited) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) {
      child.kill();
      child.reap();
      LimitedRun run;
      run.end = LimitedRun::End::timed_out;
      run.output = std::move(output);
      return run;
    }
    pollfd watched[3];
    nfds_t count = 0;
    const bool writing = written < input.size() && input_ours.get() >= 0;
    if (output_open) watched[count++] = {output_ours.get(), POLLIN, 0};
    if (writing) watched[count++] = {input_ours.get(), POLLOUT, 0};
    // Without a pidfd the child's end shows as the end of its output alone.
    if (!exited && exit_watch.get() >= 0) watched[count++] = {exit_watch.get(), POLLIN, 0};
    if (exit_watch.get() < 0 && !output_open) break;
    const int ready = ::poll(watched, count, static_cast<int>(left));
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) continue;
    for (nfds_t i = 0; i < count; ++i) {
      if (watched[i].revents == 0) continue;
      if (watched[i].fd == output_ours.get()) {
        char chunk[64 * 1024];
        const ssize_t got = ::read(output_ours.get(), chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
          output_open = false;
          continue;
        }
        if (output.size() + static_cast<std::size_t>(got) > limits.output_cap) {
          child.kill();
          child.reap();
          LimitedRun run;
          run.end = LimitedRun::End::output_over;
          run.output = std::move(output);
          return run;
        }
        output.append(chunk, static_cast<std::size_t>(got));
      } else if (watched[i].fd == input_ours.get()) {
        const ssize_t put = ::send(input_ours.get(), input.data() + written, input.size() - written, MSG_NOSIGNAL);
        if (put > 0) written += static_cast<std::size_t>(put);
        // A child that stops reading gets no more: its answer or its end tells the rest.
        if (put < 0 && errno != EAGAIN && errno != EINTR) input_ours.reset();
        else if (written == input.size()) ::shutdown(input_ours.get(), SHUT_WR);
      } else {
        exited = true;
      }
    }
  }
  return ended_by_status(child.reap(), std::move(output));
}

}  // namespace lanyou::platform
