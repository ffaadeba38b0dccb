// Tests of run_limited with a real child (tests/support/stand_in_decoder.cpp) that does what its
// input says: each way a helper can fail ends as that failure, and a well-behaved child's answer
// comes back whole. Start with EndsEachKindOfFailureAsThatFailure.
#include "platform/limited_process.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace lanyou::platform {
namespace {

using End = LimitedRun::End;

ProcessLimits tight_limits() {
  return ProcessLimits{
      .wall_time = std::chrono::seconds(2), .cpu_seconds = 1, .address_space = 128u << 20, .output_cap = 1u << 20};
}

TEST(LimitedProcess, EndsEachKindOfFailureAsThatFailure) {
  const struct {
    const char* input;
    End end;
    int value;
  } cases[] = {
      {"abort", End::signalled, SIGABRT},
      // The processor-time limit ends it long before the two seconds of wall time.
      {"spin", End::signalled, SIGXCPU},
      {"sleep", End::timed_out, 0},
      // 1 GiB under a 128 MiB address space: the allocation fails and the uncaught exception aborts.
      {"allocate", End::signalled, SIGABRT},
      {"flood", End::output_over, 0},
  };
  for (const auto& c : cases) {
    // The sanitizer build leaves the address space unlimited, so the allocation succeeds there.
    if (!kAddressSpaceLimited && c.input == std::string_view("allocate")) continue;
    const LimitedRun run = run_limited(LANYOU_STAND_IN_DECODER, c.input, tight_limits());
    EXPECT_EQ(run.end, c.end) << c.input << ": value " << run.value;
    if (c.end == End::signalled) {
      EXPECT_EQ(run.value, c.value) << c.input;
    }
    EXPECT_EQ(run.output.find("allocated"), std::string::npos) << c.input;
  }
}

// An answer larger than the pipe's buffer, to an input larger than the socket's, comes back whole:
// the input is written while the answer is read.
TEST(LimitedProcess, PassesLargeInputAndAnswerWhole) {
  std::string input(4u << 20, 'x');
  for (std::size_t i = 0; i < input.size(); i += 4099) input[i] = static_cast<char>('a' + i % 26);
  ProcessLimits limits = tight_limits();
  limits.output_cap = 8u << 20;
  const LimitedRun run = run_limited(LANYOU_STAND_IN_DECODER, input, limits);
  EXPECT_EQ(run.end, End::exited);
  EXPECT_EQ(run.value, 0);
  EXPECT_TRUE(run.output == input) << "answer of " << run.output.size() << " bytes";
}

// A descriptor the caller left inheritable (a socket, say) does not reach the child.
TEST(LimitedProcess, GivesTheChildNoDescriptorOfTheCaller) {
  const int inheritable = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(inheritable, 0);
  const LimitedRun run = run_limited(LANYOU_STAND_IN_DECODER, "descriptors", tight_limits());
  ::close(inheritable);
  EXPECT_EQ(run.end, End::exited);
  EXPECT_EQ(run.output, "0");
}

TEST(LimitedProcess, SaysWhenTheProgramCannotStart) {
  const LimitedRun run = run_limited("/nonexistent/lanyou-wbxml", "x", tight_limits());
  EXPECT_EQ(run.end, End::not_started);
  EXPECT_EQ(run.value, ENOENT);
}

}  // namespace
}  // namespace lanyou::platform
