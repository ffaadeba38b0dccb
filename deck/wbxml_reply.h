// What the helper lanyou-wbxml writes back on its standard output: one tag byte, then the WML
// text or the reason. Start with wbxml_reply.
#pragma once

#include "deck/wbxml_decoder.h"

#include <optional>
#include <string>
#include <string_view>

namespace lanyou::deck {

// The helper's whole answer for one result.
std::string wbxml_reply(const WbxmlResult& result);

// The result an answer carries; nothing when it is not one (empty, cut short, an unknown tag).
std::optional<WbxmlResult> read_wbxml_reply(std::string_view reply);

}  // namespace lanyou::deck
