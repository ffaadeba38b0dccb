// The folder of real-world WML pages that the corpus tests and benchmarks read, set by the CMake
// setting LANYOU_CORPUS_DIR. Start at corpus_pages.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lanyou::test_support {

// The configured corpus folder (LANYOU_CORPUS_DIR when the build was configured).
std::filesystem::path corpus_folder();

// The corpus's .wml pages in name order; empty when the folder is missing or unreadable, so a
// caller can say so instead of failing on an exception.
std::vector<std::filesystem::path> corpus_pages();

// Why the corpus tests cannot run here: the corpus is missing, and nothing asks for it. A clone
// of the repository alone has no corpus beside it, so its corpus tests skip themselves saying
// so; with LANYOU_REQUIRE_CORPUS set (continuous integration sets it) this gives nothing, so the
// tests run and fail on the missing corpus instead.
std::optional<std::string> reason_to_skip_corpus_tests();

// The message for a missing corpus: where it was looked for and how to point the build at it.
std::string missing_corpus_message();

}  // namespace lanyou::test_support
