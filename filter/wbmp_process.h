// WBMP images, which no desktop web engine draws, turned into PNG by a helper process of their
// own (lanyou-wbmp), so that an image that crashes libgd, makes it loop or eat memory costs one
// broken image, not the program. Start with serve_wbmp_as_png.
#pragma once

#include "platform/limited_process.h"

#include <boost/beast/http/fields.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::filter {

// The helper's file name.
inline constexpr const char* kWbmpHelperName = "lanyou-wbmp";

// Where the helper lies (helper_path).
std::filesystem::path default_wbmp_helper();

// The limits each drawing runs under: the largest image that passes the header check is drawn
// in a fraction of a second.
platform::ProcessLimits wbmp_helper_limits();

// The PNG that the helper at `helper` draws of the WBMP `body`, or nothing: when our own header
// check refuses it (so a refused image starts no process), or the helper fails in any way.
std::optional<std::string> draw_wbmp_apart(std::string_view body, const std::filesystem::path& helper,
                                           const platform::ProcessLimits& limits = wbmp_helper_limits());

// When `body` (its content codings undone) is one whole WBMP, whatever image type it came
// under, makes header and body the PNG image and returns true. Otherwise, or when it cannot be
// drawn, returns false and leaves both as they came: a broken WBMP stays a broken image. Blocks
// for as long as the helper runs: call it off the io threads.
bool serve_wbmp_as_png(boost::beast::http::fields& header, std::string& body, const std::filesystem::path& helper);

}  // namespace lanyou::filter
