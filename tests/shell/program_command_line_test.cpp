// The browser's command line as on Linux: help and version print and end at once without a
// window, other options are refused with status 2, and an address stays the one operand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace lanyou::shell {
namespace {

using namespace std::chrono_literals;

TEST(BrowserCommandLine, HelpAndVersionPrintAndUnknownOptionsAreRefused) {
  const struct {
    std::vector<std::string> arguments;
    int exit_code;
    const char* out_has;
    const char* err_has;
  } cases[] = {
      {{"--help"}, 0, "Usage: lanyou [URL]", ""},
      {{"--version"}, 0, "lanyou 1.", ""},
      {{"--kiosk"}, 2, "", "unknown option '--kiosk'"},
      {{"http://127.0.0.1:1/a.wml", "http://127.0.0.1:1/b.wml"}, 2, "", "too many arguments"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.front());
    std::vector<std::string> argv{LANYOU_PROGRAM};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // Without a display a start that wrongly went on would fail at once instead of opening a
    // window.
    const auto result = test_support::run_process(argv, 20s, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    EXPECT_NE(result.out.find(c.out_has), std::string::npos) << result.out;
    EXPECT_NE(result.err.find(c.err_has), std::string::npos) << result.err;
  }
}

}  // namespace
}  // namespace lanyou::shell
