// Tests of the wml2html tool as a real process: a file or standard input in, the converted page
// out; unreadable input and wrong arguments give one line on standard error and a failing exit.
#include "conversion/wml_converter.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace lanyou::conversion {
namespace {

using test_support::run_process;
using test_support::TempDir;

const std::string kTool = WML2HTML_PATH;
// The tests convert this same text in-process with ConvertWmlPage and compare, so no expected HTML
// has to be kept here.
const std::string kPage = "<?xml version=\"1.0\"?>\n<wml><card title=\"T\"><p>$1 &amp; x</p></card></wml>\n";

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1 and an
// empty text 0. A message expected to be one line must therefore also end its line.
std::size_t lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(Wml2html, ConvertsAFileOrStandardInput) {
  TempDir dir;
  const std::string page = dir.write("page.wml", kPage).string();
  const auto from_file = run_process({kTool, page});
  EXPECT_EQ(from_file.exit_code, 0);
  EXPECT_EQ(from_file.out, ConvertWmlPage(kPage, "").html);
  EXPECT_EQ(from_file.err, "");

  // After the script text, sh takes the next argument as $0 and the one after as $1, here the tool
  // and the page. The shell is needed for the redirection, and the quotes keep a path with spaces
  // whole.
  const auto from_stdin = run_process({"sh", "-c", "\"$0\" --style-base lanyou-res:/// < \"$1\"", kTool, page});
  EXPECT_EQ(from_stdin.exit_code, 0);
  EXPECT_EQ(from_stdin.out, ConvertWmlPage(kPage, "lanyou-res:///").html);
  // The comparison above would also hold if the converter ignored the base, so the link is checked
  // by itself.
  EXPECT_NE(from_stdin.out.find("<link href=\"lanyou-res:///style/main.css\""), std::string::npos);
}

// The charset and content security policy meta elements that --runtime writes first, and the
// nonce the policy names.
struct PolicyMeta {
  // Both meta elements as one text, so its length is the offset at which the converted page
  // starts.
  std::string element;
  std::string nonce;
};

// Gives nothing unless the page begins with exactly these elements, so even a single character
// ahead of them fails the caller's assertion.
std::optional<PolicyMeta> policy_meta(const std::string& page, const std::string& charset) {
  const std::string start =
      "<meta charset=\"" + charset + "\"><meta http-equiv=\"Content-Security-Policy\" content=\"script-src 'nonce-";
  if (!page.starts_with(start)) return std::nullopt;
  // The search starts after the fixed text because that text already contains the same two
  // characters at the end of the charset element.
  const auto end = page.find("\">", start.size());
  if (end == std::string::npos) return std::nullopt;
  // The added 2 takes in the closing quote and bracket. The nonce runs from the end of the fixed
  // text to the next single quote.
  return PolicyMeta{page.substr(0, end + 2), page.substr(start.size(), page.find('\'', start.size()) - start.size())};
}

// The page as the filtering proxy serves it: what the proxy's header says first (a file has no
// header), then the converted page, the recovered deck and the runtime under the policy's nonce.
TEST(Wml2html, RuntimeAppendsTheRecoveredDeckToTheConvertedPage) {
  TempDir dir;
  // The bare ampersand, the open br and the missing end of the paragraph all have to be mended
  // before the deck can be written as the well-formed text checked below.
  const std::string malformed = "<wml><card title=\"T\"><p>a & b<br></card></wml>";
  const auto with_deck = run_process({kTool, "--runtime", dir.write("deck.wml", malformed).string()});
  EXPECT_EQ(with_deck.exit_code, 0) << with_deck.err;
  const auto meta = policy_meta(with_deck.out, "gb2312");
  ASSERT_TRUE(meta) << with_deck.out.substr(0, 400);
  EXPECT_EQ(meta->nonce.size(), 32u) << meta->element;
  const std::string converted = ConvertWmlPage(malformed, "").html;
  // The output is taken apart by length: the meta elements, then the converted page, then what was
  // appended. This must be an assertion, since substr throws when its start lies past the end of a
  // shorter output.
  ASSERT_TRUE(with_deck.out.substr(meta->element.size()).starts_with(converted));
  const std::string appended = with_deck.out.substr(meta->element.size() + converted.size());
  EXPECT_TRUE(
      appended.starts_with("</template><script type=\"application/x-lanyou-wml-deck\" nonce=\"" + meta->nonce + "\">"))
      << appended;
  // A browser runs an inline script under this policy only if its nonce equals the one the policy
  // names.
  EXPECT_NE(appended.find("<script nonce=\"" + meta->nonce + "\">"), std::string::npos);
  // The deck "<wml><card title="T"><p>a &amp; b<br/></p></card></wml>" in base64.
  EXPECT_NE(appended.find("PHdtbD48Y2FyZCB0aXRsZT0iVCI+PHA+YSAmYW1wOyBiPGJyLz48L3A+PC9jYXJkPjwvd21sPg=="),
            std::string::npos)
      << appended;

  // An XHTML page still gets the meta elements, but after them the output must equal the plain
  // conversion exactly.
  const std::string xhtml = "<html><body><p>x</p></body></html>";
  const auto without_deck = run_process({kTool, "--runtime", dir.write("page.xhtml", xhtml).string()});
  const auto bare_meta = policy_meta(without_deck.out, "gb2312");
  ASSERT_TRUE(bare_meta) << without_deck.out;
  EXPECT_EQ(without_deck.out.substr(bare_meta->element.size()), ConvertWmlPage(xhtml, "").html)
      << "a page with no wml tree gets nothing appended";
}

TEST(Wml2html, FailuresSayWhatWentWrongInOneLine) {
  TempDir dir;
  // Input that cannot be read exits with 1 and wrong arguments with 2. Only the start of a message
  // is compared, so the temporary folder's path, which follows "cannot read ", need not be known.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    std::string message_start;
    std::size_t message_lines;
  };
  // The proxy cases must be refused before any serving starts, since a proxy that came up would
  // keep running until run_process killed it.
  const std::vector<Case> cases = {
      {"missing file", {(dir.path() / "missing.wml").string()}, 1, "wml2html: cannot read ", 1},
      {"a folder", {dir.path().string()}, 1, "wml2html: cannot read ", 1},
      {"unknown option", {"--frobnicate"}, 2, "wml2html: unknown option --frobnicate", 2},
      {"option without its value", {"--style-base"}, 2, "wml2html: --style-base needs a URL", 1},
      {"two files", {"a.wml", "b.wml"}, 2, "wml2html: only one FILE may be given", 2},
      {"a proxy through a malformed gateway",
       {"--proxy", "0", "--gateway", "gw:port"},
       2,
       "wml2html: --gateway needs HOST[:PORT], not gw:port",
       1},
      {"a proxy with --raw", {"--proxy", "0", "--gateway", "127.0.0.1", "--raw"}, 2, "wml2html: --raw goes with", 2},
      {"a proxy connectionless without a gateway",
       {"--proxy", "0", "--connectionless"},
       2,
       "wml2html: --connectionless goes with --gateway",
       2},
  };
  for (const auto& c : cases) {
    std::vector<std::string> argv = {kTool};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    const auto result = run_process(argv);
    EXPECT_EQ(result.exit_code, c.exit_code) << c.name;
    EXPECT_TRUE(result.err.starts_with(c.message_start)) << c.name << ": " << result.err;
    EXPECT_EQ(lines(result.err), c.message_lines) << c.name << ": " << result.err;
    // Nothing may reach standard output on failure, or a caller that redirects it to a file would
    // keep a broken page.
    EXPECT_EQ(result.out, "") << c.name;
  }
}

// Inputs built to make backtracking patterns work hard still finish (run_process kills the tool
// after 20 s, which counts as a failure).
TEST(Wml2html, HostileInputsFinish) {
  TempDir dir;
  // Here size counts characters, not repetitions, and whole units are added until it is reached.
  // "<meta=" has 6 characters, so 1048576 gives 174763 units and a text of 1048578. An empty unit
  // would never end the loop.
  auto repeat = [](const std::string& unit, std::size_t size) {
    std::string text;
    while (text.size() < size) text += unit;
    return text;
  };
  // Most of these open the same element over and over and close it once or never, so a pattern
  // that rescans from each opening does quadratic work. "<anchor>" occurs 131072 times, and
  // scanning from each to the end would pass over about 69 billion characters. The last input is a
  // run of a byte that is never valid in UTF-8.
  const std::vector<std::string> inputs = {
      repeat("<meta=", 1 << 20),
      "<timer value='1'>" + repeat("<onevent type='ontimer'><go href='x'>", 1 << 20),
      repeat("<onevent type='onenterforward'><go href='x'>", 1 << 20),
      "<wml><anchor>x<go href='a'>" + repeat("<postfield value='1'", 1 << 20) + "</go></anchor>",
      repeat("<anchor>", 1 << 20) + "</anchor>",
      std::string(1 << 20, '\xFF'),
  };
  // Only the exit code matters here, not the page. A failed expectation does not stop the loop, so
  // each slow input is reported by its index.
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const std::string path = dir.write("hostile" + std::to_string(i) + ".wml", inputs[i]).string();
    EXPECT_EQ(run_process({kTool, path}).exit_code, 0) << "input " << i;
  }
}

}  // namespace
}  // namespace lanyou::conversion
