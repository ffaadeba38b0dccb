// decode_wbxml_apart: the pre-scan here, the decoding in lanyou-wbxml under run_limited, and the
// helper's end turned into a reason for the error page. Start with decode_wbxml_apart.
#include "filter/wbxml_process.h"

#include "deck/wbxml_reply.h"
#include "deck/wbxml_scan.h"
#include "filter/helper_path.h"

#include <signal.h>

#include <cstring>
#include <string>

namespace lanyou::filter {
namespace {

using platform::LimitedRun;

// What run.value means depends on run.end: an errno value when the helper did not start, a signal
// number when it was signalled, an exit status when it exited.
std::string failure_reason(const LimitedRun& run, const platform::ProcessLimits& limits) {
  switch (run.end) {
    case LimitedRun::End::timed_out:
      return "the decoder took longer than " + std::to_string(limits.wall_time.count()) + " ms";
    case LimitedRun::End::output_over:
      return "the decoded deck is larger than " + std::to_string(limits.output_cap) + " bytes";
    case LimitedRun::End::not_started:
      return "the decoder could not be started (" + std::string(std::strerror(run.value)) + ")";
    case LimitedRun::End::signalled:
      // The kernel sends SIGXCPU when a process passes its processor time limit, so this end is
      // reported as a limit reached, not as a crash.
      if (run.value == SIGXCPU) {
        return "the decoder used more than " + std::to_string(limits.cpu_seconds) + " s of processor time";
      }
      // The abbreviation lacks the SIG prefix, so SIGSEGV reads "SEGV"; an unknown number gives
      // null, which must not reach the std::string constructor.
      return "the decoder crashed (" + std::string(sigabbrev_np(run.value) ? sigabbrev_np(run.value) : "?") + ")";
    case LimitedRun::End::exited: break;
  }
  return "the decoder failed (exit status " + std::to_string(run.value) + ")";
}

}  // namespace

std::filesystem::path default_wbxml_helper() { return helper_path(kWbxmlHelperName); }

platform::ProcessLimits wbxml_helper_limits() {
  // The processor limit lies below the wall time, so a busy loop meets it first, while a helper
  // that merely waits is ended by the wall time.
  return platform::ProcessLimits{
      .wall_time = std::chrono::seconds(5), .cpu_seconds = 2, .address_space = 256u << 20, .output_cap = 32u << 20};
}

deck::WbxmlResult decode_wbxml_apart(std::string_view body, const std::filesystem::path& helper,
                                     const platform::ProcessLimits& limits) {
  if (auto refused = deck::scan_wbxml(body)) return *refused;
  const LimitedRun run = platform::run_limited(helper, body, limits);
  // Status 0 says only that the helper finished; the reply holds the result. An unreadable reply
  // gets its own message, since failure_reason would report a failure with exit status 0.
  if (run.end == LimitedRun::End::exited && run.value == 0) {
    if (auto result = deck::read_wbxml_reply(run.output)) return *result;
    return deck::WbxmlError{"the decoder gave no answer"};
  }
  return deck::WbxmlError{failure_reason(run, limits)};
}

}  // namespace lanyou::filter
