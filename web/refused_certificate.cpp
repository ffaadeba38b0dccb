// The refused certificate's key: random bytes from the kernel, as hex, one per error page.
// Start with refuse.
#include "web/refused_certificate.h"

#include <glibmm/wrap.h>
#include <sys/random.h>

#include <array>
#include <cstdint>

namespace lanyou::web {
namespace {

// Holds one refused certificate at a time, with the address it came from and a random key. refuse
// starts a round with the page not yet shown; committed must then report that same address before
// matches can succeed, and a commit at a different address wipes the round.
constexpr std::string_view kKeyField = "?key=";

// 128 random bits, which no page can guess.
std::string random_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    // getrandom may give fewer bytes than asked, so the next round fetches the rest; a result of
    // -1 adds nothing and is tried again.
    const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
    if (got > 0) filled += static_cast<std::size_t>(got);
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string key;
  for (const std::uint8_t byte : bytes) {
    key += kDigits[byte >> 4];
    key += kDigits[byte & 0xf];
  }
  return key;
}

}  // namespace

void RefusedCertificate::refuse(GTlsCertificate* certificate, std::string uri) {
  // With true the wrapper takes its own reference, and the caller keeps the one it had.
  certificate_ = Glib::wrap(certificate, true);
  uri_ = std::move(uri);
  key_ = random_key();
  page_shown_ = false;
}

void RefusedCertificate::committed(std::string_view uri) {
  if (!certificate_) return;
  if (uri == uri_) {
    page_shown_ = true;
  } else {
    forget();
  }
}

void RefusedCertificate::forget() {
  certificate_.reset();
  uri_.clear();
  key_.clear();
  page_shown_ = false;
}

std::string RefusedCertificate::continue_uri(std::string_view prefix) const {
  return std::string(prefix) + std::string(kKeyField) + key_;
}

bool RefusedCertificate::matches(std::string_view prefix, std::string_view uri) const {
  return certificate_ && page_shown_ && !key_.empty() && uri == continue_uri(prefix);
}

}  // namespace lanyou::web
