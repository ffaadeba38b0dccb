// The folder of real-world WML pages that the corpus tests and benchmarks read, set by the CMake
// setting LANYOU_CORPUS_DIR. Start at corpus_pages.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace lanyou::test_support {

// The configured corpus folder (LANYOU_CORPUS_DIR when the build was configured).
std::filesystem::path corpus_folder();

// The corpus's .wml pages in name order; empty when the folder is missing or unreadable, so a
// caller can say so instead of failing on an exception.
std::vector<std::filesystem::path> corpus_pages();

// The message for a missing corpus: where it was looked for and how to point the build at it.
std::string missing_corpus_message();

}  // namespace lanyou::test_support
