// The per-page secret that ties a converted page's own scripts and deck element together.
// Start with make_page_nonce; PageNonces makes the same tokens for a server that serves many pages.
#pragma once

#include <array>
#include <cstddef>
#include <mutex>
#include <string>

namespace lanyou::runtime {

// The random bytes in one token.
inline constexpr std::size_t kPageNonceBytes = 16;

// A fresh random token for one page: 128 bits from the kernel's generator, as 32 lowercase hex
// digits (valid as a content security policy nonce and as an attribute value alike). The page
// runtime accepts only the deck element that carries its own script's nonce, so markup of the
// page, which comes before both and is written without knowing the token, cannot stand in for
// the deck. Throws std::system_error when the kernel gives no random bytes.
std::string make_page_nonce();

// The same tokens for one server's many pages: the kernel's random bytes are asked for a few
// kilobytes at a time, and each token takes the next 128 bits of them, never used again, so a
// page costs no system call. Safe to use from several threads.
class PageNonces {
 public:
  // Throws std::system_error when the kernel gives no random bytes.
  std::string next();

 private:
  std::mutex mutex_;
  std::array<unsigned char, 256 * kPageNonceBytes> pool_{};
  std::size_t used_ = sizeof pool_;  // empty until the first token
};

}  // namespace lanyou::runtime
