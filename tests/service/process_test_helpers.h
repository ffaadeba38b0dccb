// Helpers for tests that start real processes under chosen executable names.
// Start at install_stand_in: it copies the waiting stand-in program under a name into a folder.
#pragma once

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/wait_until.h"

namespace lanyou::service {

// Copies the stand-in service program to `folder`/`name`, executable for everybody.
inline std::filesystem::path install_stand_in(const std::filesystem::path& folder, const std::string& name) {
  const std::filesystem::path target = folder / name;
  std::filesystem::copy_file(LANYOU_STAND_IN_SERVICE, target, std::filesystem::copy_options::overwrite_existing);
  std::filesystem::permissions(target, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
  return target;
}

// The bounded wait of these tests: test_support's, five seconds unless told.
inline bool wait_until(const std::function<bool()>& condition,
                       std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
  return test_support::wait_until(condition, timeout);
}

// The target of a /proc link of a process, or "" when it cannot be read.
inline std::string proc_link(pid_t pid, const char* link) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/" + link, error);
  return error ? std::string() : target.string();
}

// Whether the process still runs (a zombie counts as ended).
inline bool is_running(pid_t pid) { return !proc_link(pid, "exe").empty(); }

// Detached programs are handed to the nearest subreaper when their launcher's intermediate
// process ends. Making the test that subreaper lets it reap them, so none is left a zombie.
inline void adopt_orphans() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }

// Kills an adopted detached program and reaps it.
inline void kill_and_reap(pid_t pid) {
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

}  // namespace lanyou::service
