// The lint on the real-world corpus: pages read by hand and found valid against the DTD they
// declare get no message (a size warning aside), real faults are reported at their place, and
// every page is linted, its figures printed.
#include "lint/deck_lint.h"
#include "tests/support/corpus.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/bytes.h"

namespace lanyou::lint {
namespace {

std::string describe(const std::vector<Message>& messages) {
  std::string out;
  for (const Message& m : messages)
    out += std::to_string(m.line) + ":" + std::to_string(m.column) + " " + m.text + " [" + m.id + "]\n";
  return out;
}

#define SKIP_WITHOUT_CORPUS() \
  if (const auto reason = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *reason

// Pages read element by element against the DTD of the version they declare, and found valid.
const char* const kValidByHand[] = {
    "011-maptrack-timer-selfreload.wml", "038-kannel-hello.wml",
    "056-webkit-newcontext-setvar.wml",  "064-nokiaremote-go-template.wml",
    "072-ucp-morgen-useragent-de.wml",   "083-fieldset-title.wml",
    "091-anchor-refresh-reset-form.wml", "094-webkit-img-localsrc.wml",
};

TEST(LintCorpus, PagesValidByHandGetNoMessage) {
  SKIP_WITHOUT_CORPUS();
  for (const char* page : kValidByHand) {
    const std::filesystem::path path = test_support::corpus_folder() / page;
    ASSERT_TRUE(std::filesystem::exists(path)) << path;
    const auto messages = lint_deck(test_support::read_file_bytes(path));
    EXPECT_TRUE(messages.empty()) << page << ":\n" << describe(messages);
  }
}

TEST(LintCorpus, RealFaultsAreReportedAtTheirPlace) {
  SKIP_WITHOUT_CORPUS();
  struct Case {
    const char* page;
    const char* id;
    int line;
    int column;
  };
  const Case cases[] = {
      {"106-text-styles-pre-align.wml", "unknown-element", 18, 9},       // pre in a WML 1.1 deck
      {"057-webkit-err-two-timers.wml", "misplaced-element", 6, 2},      // a card's second timer
      {"055-webkit-err-noop-in-anchor.wml", "misplaced-element", 6, 3},  // noop is no task of anchor
      {"024-buttonphone-ru.wml", "unknown-attribute", 13, 49},           // go's enctype came with WML 1.2
      {"099-comermas-uppercase-a-es.wml", "unknown-element", 8, 46},     // names are case-sensitive: "A"
      {"028-poetikon-splash-timer-no.wml", "not-well-formed", 33, 13},   // Latin-1 bytes, no encoding declared
      {"001-wenku8-userinfo-zh.wml", "missing-attribute", 83, 4},        // img without alt
  };
  for (const Case& c : cases) {
    const auto messages = lint_deck(test_support::read_file_bytes(test_support::corpus_folder() / c.page));
    const bool found = std::any_of(messages.begin(), messages.end(), [&](const Message& m) {
      return m.id == c.id && m.line == c.line && m.column == c.column;
    });
    EXPECT_TRUE(found) << c.page << " should have " << c.id << " at " << c.line << ":" << c.column << ":\n"
                       << describe(messages);
  }
}

TEST(LintCorpus, EveryPageIsLintedWithinItsLines) {
  SKIP_WITHOUT_CORPUS();
  const auto pages = test_support::corpus_pages();
  ASSERT_FALSE(pages.empty());
  std::map<std::string, int> pages_with_id;
  int clean = 0;
  int warnings_only = 0;
  for (const auto& path : pages) {
    const std::string bytes = test_support::read_file_bytes(path);
    const int lines = static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1;
    const auto messages = lint_deck(bytes);
    std::set<std::string> ids;
    for (const Message& m : messages) {
      EXPECT_GE(m.line, 1) << path;
      EXPECT_LE(m.line, lines) << path;
      EXPECT_GE(m.column, 1) << path;
      ids.insert(m.id);
    }
    EXPECT_TRUE(std::is_sorted(messages.begin(), messages.end(), [](const Message& a, const Message& b) {
      return a.line != b.line ? a.line < b.line : a.column < b.column;
    })) << path;
    for (const std::string& id : ids) ++pages_with_id[id];
    if (messages.empty()) ++clean;
    else if (ids == std::set<std::string>{"deck-size"}) ++warnings_only;
  }
  std::cout << pages.size() << " pages: " << clean << " without a message, " << warnings_only
            << " with a deck-size warning only\n";
  for (const auto& [id, count] : pages_with_id) std::cout << "  " << id << ": " << count << " pages\n";
}

}  // namespace
}  // namespace lanyou::lint
