// The browser's command line as on Linux: help and version print and end at once without a
// window, other options are refused with status 2, and an address stays the one operand.
#include <gtest/gtest.h>

#include "tests/support/command_line_cases.h"

namespace lanyou::shell {
namespace {

TEST(BrowserCommandLine, HelpAndVersionPrintAndUnknownOptionsAreRefused) {
  // Without a display a start that wrongly went on would fail at once instead of opening a
  // window.
  test_support::expect_command_lines(
      LANYOU_PROGRAM,
      {
          {{"--help"}, 0, "Usage: lanyou [URL]", ""},
          {{"--version"}, 0, "lanyou 1.", ""},
          {{"--kiosk"}, 2, "", "unknown option '--kiosk'"},
          {{"http://127.0.0.1:1/a.wml", "http://127.0.0.1:1/b.wml"}, 2, "", "too many arguments"},
      },
      {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
}

}  // namespace
}  // namespace lanyou::shell
