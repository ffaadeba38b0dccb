// Where the helper executables lie: in libexec/lanyou/ beside the running executable's bin/
// folder, the same in the build tree (build/bin, build/libexec/lanyou) as installed.
#pragma once

#include <filesystem>
#include <string_view>

namespace lanyou::filter {

// The path of the helper called `name`.
std::filesystem::path helper_path(std::string_view name);

}  // namespace lanyou::filter
