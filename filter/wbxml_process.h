// WBXML decks decoded in a helper process of their own (lanyou-wbxml), so that a deck that
// crashes libwbxml2, makes it loop or eat memory costs one error page, not the program.
// Start with decode_wbxml_apart.
#pragma once

#include "deck/wbxml_decoder.h"
#include "platform/limited_process.h"

#include <filesystem>
#include <string_view>

namespace lanyou::filter {

// The helper's file name.
inline constexpr const char* kWbxmlHelperName = "lanyou-wbxml";

// Where the helper lies (helper_path).
std::filesystem::path default_wbxml_helper();

// The limits each decoding runs under: a real deck decodes in a millisecond or two.
platform::ProcessLimits wbxml_helper_limits();

// The deck decoded by the helper at `helper`, or why not: the pre-scan's refusal (checked here
// first, so a refused deck starts no process), libwbxml2's reason, or how the helper failed (it
// crashed, ran out of time or memory, could not be started). Blocks the calling thread for as
// long as the helper runs, never past the limits' wall time: call it off the io threads.
deck::WbxmlResult decode_wbxml_apart(std::string_view body, const std::filesystem::path& helper,
                                     const platform::ProcessLimits& limits = wbxml_helper_limits());

}  // namespace lanyou::filter
