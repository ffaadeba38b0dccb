// The per-page secret that ties a converted page's own scripts and deck element together.
// Start with make_page_nonce.
#pragma once

#include <string>

namespace lanyou::runtime {

// A fresh random token for one page: 128 bits from the kernel's generator, as 32 lowercase hex
// digits (valid as a content security policy nonce and as an attribute value alike). The page
// runtime accepts only the deck element that carries its own script's nonce, so markup of the
// page, which comes before both and is written without knowing the token, cannot stand in for
// the deck. Throws std::system_error when the kernel gives no random bytes.
std::string make_page_nonce();

}  // namespace lanyou::runtime
