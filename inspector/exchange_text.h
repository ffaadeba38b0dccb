// The request view's text: one WML exchange as a developer reads it. Start with exchange_text.
#pragma once

#include "filter/wml_exchanges.h"

#include <string>

namespace lanyou::inspector {

// Method, address, status, timing, then the request's and the response's header fields, the
// Content-Type, cache and cookie fields first in their block.
std::string exchange_text(const filter::WmlExchange& exchange);

}  // namespace lanyou::inspector
