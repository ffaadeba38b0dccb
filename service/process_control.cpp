// Terminates processes by executable name and relaunches the companion service.
// Start at KillTask; the name rule it applies is executable_name_matches.
#include "service/process_control.h"

#include <unistd.h>

#include <system_error>

#include "text/ascii_text.h"
#include "platform/process.h"

namespace lanyou::service {

bool EnablePrivilege(std::string_view /*privilege_name*/, bool /*enable*/) { return false; }

bool executable_name_matches(std::string_view executable, std::string_view name) {
  std::size_t separator = executable.find_last_of("/\\:");
  std::string_view file_name = separator == std::string_view::npos ? executable : executable.substr(separator + 1);
  return text::equals_ignoring_ascii_case(file_name, name) || text::equals_ignoring_ascii_case(executable, name);
}

int KillTask(std::string_view name) {
  int result = 0;
  for (const platform::ProcessEntry& entry : platform::list_own_processes()) {
    if (!executable_name_matches(entry.executable, name)) continue;
    // Ending the calling process ends the call there, with exit code 0 as a forced termination
    // with that code does, not by a signal.
    if (entry.pid == ::getpid()) platform::end_this_process(0);
    result = platform::kill_process(entry.pid) ? 1 : 0;
  }
  return result;
}

std::string LastPathSegment(std::string text) {
  for (std::size_t backslash = text.find('\\'); backslash != std::string::npos; backslash = text.find('\\')) {
    text = text.substr(backslash + 1, 999);
  }
  return text;
}

std::optional<pid_t> StartService(const std::filesystem::path& exe_dir, const std::string& executable_name) {
  EnablePrivilege("SeDebugPrivilege", true);
  KillTask(executable_name);
  try {
    return platform::launch_detached({(exe_dir / executable_name).string()}, exe_dir);
  } catch (const std::system_error&) {
    // A service that failed to start is noticed by the next watchdog probe, which tries again.
    return std::nullopt;
  }
}

}  // namespace lanyou::service
