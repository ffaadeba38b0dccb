// Finds the pages of the WML corpus without throwing, so that a missing folder is reported
// as such. Start at corpus_pages.
#include "tests/support/corpus.h"

#include <algorithm>
#include <cstdlib>
#include <system_error>

namespace lanyou::test_support {

std::filesystem::path corpus_folder() { return LANYOU_CORPUS_DIR; }

std::vector<std::filesystem::path> corpus_pages() {
  std::vector<std::filesystem::path> pages;
  std::error_code error;
  for (std::filesystem::directory_iterator it(corpus_folder(), error), end; !error && it != end; it.increment(error)) {
    if (it->path().extension() == ".wml") pages.push_back(it->path());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string missing_corpus_message() {
  return "the WML corpus is missing from " + corpus_folder().string() +
         "; configure the build with -DLANYOU_CORPUS_DIR=<folder of .wml pages>";
}

std::optional<std::string> reason_to_skip_corpus_tests() {
  const char* required = std::getenv("LANYOU_REQUIRE_CORPUS");
  if (required != nullptr && *required != '\0') return std::nullopt;
  if (!corpus_pages().empty()) return std::nullopt;
  return missing_corpus_message() + " (set LANYOU_REQUIRE_CORPUS=1 to make this a failure)";
}

}  // namespace lanyou::test_support
