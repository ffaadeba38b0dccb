// Pushed SI and SL messages decoded by the WBXML helper process, as decks are: the bytes come
// from outside, and libwbxml2 parses them. Start with push_decoder.
#pragma once

#include "filter/wbxml_process.h"
#include "wsp/push_listener.h"

#include <filesystem>

namespace lanyou::filter {

// The push listener's decoder through the helper at `helper`.
wsp::PushDecoder push_decoder(std::filesystem::path helper = default_wbxml_helper());

}  // namespace lanyou::filter
