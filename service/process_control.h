// Stopping processes by executable name and (re)starting the companion proxy service.
// Start at KillTask and StartService; platform/process.h does the system work underneath.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::service {

// The companion service's executable, in the browser's own folder.
inline constexpr const char* kServiceExecutableName = "redurereriraduduzavo";

// Processes here carry no privileges to enable, so this does nothing and returns false. Kept
// so the shutdown and the service launch read as their steps say.
bool EnablePrivilege(std::string_view privilege_name, bool enable);

// Whether a process whose executable text is `executable` runs the program `name`: its file-name
// part (after the last "/", "\" or ":") or its whole text equals `name`, with "a" to "z" and
// "A" to "Z" taken as equal and every other byte compared as it is.
bool executable_name_matches(std::string_view executable, std::string_view name);

// Ends every process of the calling user whose executable matches `name`, in identifier order;
// the calling process too when it matches, which ends the call there. Returns the result of
// the last termination attempted (1 delivered, 0 failed), or 0 when nothing matched.
int KillTask(std::string_view name);

// The text after its last backslash, taken one backslash at a time, each step keeping at most
// 999 characters of what follows. Text without a backslash comes back unchanged, so a path
// with "/" separators stays whole (and KillTask then matches it against the whole executable path).
std::string LastPathSegment(std::string text);

// Ends every process of this user whose executable is named `executable_name` (the program's
// own companion is kServiceExecutableName), then launches `exe_dir`/`executable_name` with
// `exe_dir` as its working folder, detached, without waiting for the old ones to end.
// Returns the new process's identifier, or nothing when the launch failed.
std::optional<pid_t> StartService(const std::filesystem::path& exe_dir, const std::string& executable_name);

}  // namespace lanyou::service
