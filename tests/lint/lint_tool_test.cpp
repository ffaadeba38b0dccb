// wml2html --lint as a real process: its lines and JSON, and its exit status for clean decks,
// decks with errors or only warnings, unreadable files and wrong arguments.
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanyou::lint {
namespace {

using test_support::run_process;
using test_support::TempDir;

// The build must define WML2HTML_PATH; the tests start the program at that path.
const std::string kTool = WML2HTML_PATH;
const std::string kClean = "<wml><card id=\"a\"><p>Hi</p></card></wml>\n";
const std::string kFaulty = "<wml>\n<card><p><font>x</font><a href=\"#b\">b</a></p></card>\n</wml>\n";

// The hundred paragraphs come to 10 * 38 + 90 * 39 = 3890 source bytes, enough for the size
// warning and free of errors.
std::string large_deck() {
  std::string deck = "<wml><card>";
  for (int i = 0; i < 100; ++i) deck += "<p>Paragraph number " + std::to_string(i) + " of the deck</p>\n";
  return deck + "</card></wml>\n";
}

// One faulty file among clean ones is enough for status 1, and the clean file adds no line of its
// own.
TEST(LintTool, PrintsOneLinePerMessageAndFailsOnAnError) {
  TempDir dir;
  const std::string clean = dir.write("clean.wml", kClean).string();
  const std::string faulty = dir.write("faulty.wml", kFaulty).string();
  const auto result = run_process({kTool, "--lint", clean, faulty});
  EXPECT_EQ(result.exit_code, 1);
  // Lint messages are the tool's output, so they go to standard output and leave the error stream
  // empty.
  EXPECT_EQ(result.err, "");
  // Each line starts with the path just as it was given, then line, column, severity, text and id.
  EXPECT_EQ(result.out, faulty + ":2:10: error: element \"font\" is not part of WML 1.3 [unknown-element]\n" + faulty +
                            ":2:33: error: \"#b\" names no card of the deck [missing-card-target]\n");

  const auto passing = run_process({kTool, "--lint", clean});
  EXPECT_EQ(passing.exit_code, 0);
  EXPECT_EQ(passing.out, "");
}

TEST(LintTool, WarningsAloneDoNotFail) {
  TempDir dir;
  const std::string large = dir.write("large.wml", large_deck()).string();
  const auto result = run_process({kTool, "--lint", large});
  EXPECT_EQ(result.exit_code, 0) << result.out << result.err;
  // Start and end are checked apart so that the byte count between them stays open. The place is
  // 1:1 because this deck has no prolog before its wml element.
  EXPECT_TRUE(result.out.starts_with(large + ":1:1: warning: the deck compiles to about ")) << result.out;
  EXPECT_TRUE(result.out.ends_with(" [deck-size]\n")) << result.out;
}

TEST(LintTool, JsonIsAnArrayOfMessages) {
  TempDir dir;
  // The quotation mark in the file name makes the test fail if paths are written into the JSON
  // unescaped.
  const std::string faulty = dir.write("fa\"ulty.wml", kFaulty).string();
  // Escapes only the quotation mark, so the temporary folder's own path must hold nothing that
  // JSON escapes.
  const std::string escaped = dir.path().string() + "/fa\\\"ulty.wml";
  const auto result = run_process({kTool, "--json", "--lint", faulty});
  EXPECT_EQ(result.exit_code, 1);
  // The whole output is compared, so the layout is fixed as well: one object per line after a
  // single space, with commas between them.
  EXPECT_EQ(result.out, "[\n {\"file\": \"" + escaped +
                            "\", \"line\": 2, \"column\": 10, \"severity\": \"error\", \"message\": \"element "
                            "\\\"font\\\" is not part of WML 1.3\", \"id\": \"unknown-element\"},\n {\"file\": \"" +
                            escaped +
                            "\", \"line\": 2, \"column\": 33, \"severity\": \"error\", \"message\": \"\\\"#b\\\" names "
                            "no card of the deck\", \"id\": \"missing-card-target\"}\n]\n");

  // The two options come in the other order here. Without messages the output is still a valid,
  // empty array.
  const auto clean = run_process({kTool, "--lint", "--json", dir.write("clean.wml", kClean).string()});
  EXPECT_EQ(clean.exit_code, 0);
  EXPECT_EQ(clean.out, "[]\n");
}

TEST(LintTool, ReadsStandardInput) {
  TempDir dir;
  const std::string faulty = dir.write("faulty.wml", kFaulty).string();
  // With sh -c the arguments after the script become $0 and $1, here the tool and the deck.
  // Passing them so, in quotes, keeps odd characters in the paths from being read as shell code.
  const auto result = run_process({"sh", "-c", "\"$0\" --lint - < \"$1\"", kTool, faulty});
  EXPECT_EQ(result.exit_code, 1);
  // Messages carry this name where a path would stand.
  EXPECT_TRUE(result.out.starts_with("<stdin>:2:10: error: ")) << result.out;
}

TEST(LintTool, UnreadableFilesAndWrongArgumentsExitWithTwo) {
  TempDir dir;
  const std::string faulty = dir.write("faulty.wml", kFaulty).string();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string err_start;
    // Whether the faulty deck's messages must still appear. An unreadable file does not stop the
    // others, while a wrong option stops the run before any file is linted.
    bool lints_the_rest;
  };
  const std::vector<Case> cases = {
      {"missing file", {"--lint", (dir.path() / "missing.wml").string(), faulty}, "wml2html: cannot read ", true},
      {"a folder", {"--lint", dir.path().string()}, "wml2html: cannot read ", false},
      {"no file", {"--lint"}, "wml2html: --lint needs at least one FILE\n", false},
      {"unknown option", {"--lint", "--frobnicate", faulty}, "wml2html: unknown option --frobnicate", false},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = run_process(argv);
    // Status 2 outranks 1: the first case also lints a deck with errors.
    EXPECT_EQ(result.exit_code, 2) << c.name;
    EXPECT_TRUE(result.err.starts_with(c.err_start)) << c.name << ": " << result.err;
    // Compared both ways, so a case that should lint nothing fails if a message does appear.
    EXPECT_EQ(result.out.find("[unknown-element]") != std::string::npos, c.lints_the_rest)
        << c.name << ": " << result.out;
  }
}

}  // namespace
}  // namespace lanyou::lint
