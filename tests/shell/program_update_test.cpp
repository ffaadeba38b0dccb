// Tests the update prompt in the real program: `lanyou` starts against a version page on
// loopback that names a newer version, and, left alone, opens the download page through
// LANYOU_OPEN_URL_COMMAND and ends itself with its shutdown sequence.
#include "tests/shell/program_copy.h"
#include "tests/support/origin_server.h"
#include "tests/support/url_recorder.h"

#include <gtest/gtest.h>

namespace lanyou::shell::window_tests {
namespace {

using namespace std::chrono_literals;

TEST(Program, LeftAloneTheUpdatePromptOpensTheDownloadPageAndEndsTheProgram) {
  test_support::OriginServer version_page([](const test_support::Request&) {
    test_support::Response reply;
    reply.body = "Ver:Beta 1.0.1";
    return reply;
  });
  // A program folder of its own: its settings file, and no companion to launch. The copy's name
  // is the test's own, as the shutdown sequence ends every process named like the program.
  const ProgramCopy program;
  test_support::UrlRecorder opened;
  const std::string download_page = "http://127.0.0.1:9/forum-76-1.html";

  const auto started = std::chrono::steady_clock::now();
  const auto browser = program.start({}, {{"LANYOU_VERSION_URL", version_page.url("/vororovuzozud/version.php")},
                                          {"LANYOU_DOWNLOAD_URL", download_page},
                                          {"LANYOU_HOME_URL", "about:blank"}});
  const auto status = browser->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_GE(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(opened.opened(), std::vector<std::string>{download_page});
  EXPECT_EQ(version_page.requests().size(), 1u);
}

}  // namespace
}  // namespace lanyou::shell::window_tests
