// A short-lived child process under limits: it gets its input on standard input, answers on
// standard output, and is ended when it takes too long, uses too much processor time or memory,
// or answers too much. Start with run_limited.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace lanyou::platform {

// Whether run_limited applies the address-space limit. A build with AddressSanitizer (the
// sanitizer build of the tests) reserves terabytes of address space for the sanitizer's shadow
// in every process it starts, so under such a limit its children would fail at their first
// allocation; that build leaves the limit off.
#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool kAddressSpaceLimited = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool kAddressSpaceLimited = false;
#else
inline constexpr bool kAddressSpaceLimited = true;
#endif
#else
inline constexpr bool kAddressSpaceLimited = true;
#endif

struct ProcessLimits {
  // From the start to the end of the answer; the child is killed when it passes.
  std::chrono::milliseconds wall_time{5000};
  // Processor time (RLIMIT_CPU): SIGXCPU when it is used up, SIGKILL one second later.
  unsigned cpu_seconds = 2;
  // Address space (RLIMIT_AS): allocations past it fail inside the child (unless
  // kAddressSpaceLimited is false).
  std::size_t address_space = 256u << 20;
  // The longest answer read; a longer one ends the child.
  std::size_t output_cap = 32u << 20;
};

struct LimitedRun {
  enum class End {
    exited,       // it ended by itself; `value` is its exit status
    signalled,    // a signal ended it (a crash, SIGXCPU, SIGKILL); `value` is the signal
    timed_out,    // the wall-clock deadline passed and it was killed
    output_over,  // it wrote more than output_cap and was killed
    not_started,  // it could not be started; `value` is errno
  };
  End end = End::not_started;
  int value = 0;
  // Everything it wrote on standard output (up to output_cap).
  std::string output;
};

// Runs `program` (no arguments) with `input` on standard input and standard error on /dev/null,
// without any other descriptor of the caller, default signal handling and an empty signal mask.
// The limits are in place before the first byte of input is written, so a program that reads
// its input before it works does all its work under them. Blocks the calling thread until the
// child has ended and been reaped, never longer than wall_time (and the moment it takes to reap
// a killed child). Safe to call from several threads at once; the caller needs no signal set-up
// (writing to a child that has gone raises no SIGPIPE).
LimitedRun run_limited(const std::filesystem::path& program, std::string_view input, const ProcessLimits& limits);

}  // namespace lanyou::platform
