// make_page_nonce and PageNonces: random bytes from getrandom, written as hex.
#include "runtime/page_nonce.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace lanyou::runtime {
namespace {

void fill_random(unsigned char* bytes, std::size_t size) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = getrandom(bytes + filled, size - filled, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::system_error(errno, std::generic_category(), "getrandom");
    }
    filled += static_cast<std::size_t>(got);
  }
}

std::string hex_token(const unsigned char* bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string nonce(kPageNonceBytes * 2, '0');
  for (std::size_t i = 0; i < kPageNonceBytes; ++i) {
    nonce[2 * i] = kDigits[bytes[i] >> 4];
    nonce[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return nonce;
}

}  // namespace

std::string make_page_nonce() {
  unsigned char bytes[kPageNonceBytes];
  fill_random(bytes, sizeof bytes);
  return hex_token(bytes);
}

std::string PageNonces::next() {
  std::lock_guard lock(mutex_);
  if (used_ + kPageNonceBytes > pool_.size()) {
    fill_random(pool_.data(), pool_.size());
    used_ = 0;
  }
  unsigned char* const token = pool_.data() + used_;
  used_ += kPageNonceBytes;
  std::string nonce = hex_token(token);
  // A token handed out is gone from the pool.
  std::memset(token, 0, kPageNonceBytes);
  return nonce;
}

}  // namespace lanyou::runtime
