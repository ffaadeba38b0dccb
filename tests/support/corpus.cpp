// Finds the pages of the WML corpus without throwing, so that a missing folder is reported
// as such. Start at corpus_pages.
#include "tests/support/corpus.h"

#include <algorithm>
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

}  // namespace lanyou::test_support
