// A WBMP image drawn as PNG with libgd. Start with wbmp_to_png. It runs in the helper process
// lanyou-wbmp (wbmp_helper_main.cpp); the filtering proxy never calls it in its own process.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lanyou::wbmp {

// The PNG of the WBMP `bytes` (black where a bit is 0, white where it is 1), or nothing when
// read_wbmp_header refuses them or libgd cannot read them.
std::optional<std::string> wbmp_to_png(std::string_view bytes);

}  // namespace lanyou::wbmp
