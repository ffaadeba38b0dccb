// converted_page_policy: the fixed hashes of the browser's own pieces of script, computed once,
// and the page's nonce.
#include "filter/page_policy.h"

#include "conversion/wml_converter.h"
#include "runtime/runtime_elements.h"

#include <openssl/evp.h>
#include <openssl/sha.h>

#include <array>

namespace lanyou::filter {
namespace {

// "'sha256-BASE64'": a hash source for script whose UTF-8 text is `text`.
std::string hash_source(std::string_view text) {
  std::array<unsigned char, SHA256_DIGEST_LENGTH> digest;
  unsigned int digest_length = 0;
  EVP_Digest(text.data(), text.size(), digest.data(), &digest_length, EVP_sha256(), nullptr);
  std::array<unsigned char, 4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1> encoded;
  const int length = EVP_EncodeBlock(encoded.data(), digest.data(), static_cast<int>(digest_length));
  return "'sha256-" + std::string(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(length)) +
         "'";
}

// The hash sources, the same for every page. WebKit hashes a script address whole, "javascript:"
// included, and honours such hashes, like those of handler attributes, only with 'unsafe-hashes'.
const std::string& fixed_script_sources() {
  static const std::string sources =
      hash_source(conversion::PageScriptText()) + " 'unsafe-hashes' " + hash_source(conversion::kFormSubmitHandler) +
      " " + hash_source(conversion::kBackLinkAddress) + " " + hash_source(runtime::kSilencingAddress);
  return sources;
}

}  // namespace

std::string converted_page_policy(std::string_view nonce) {
  return "script-src 'nonce-" + std::string(nonce) + "' " + fixed_script_sources() +
         "; object-src 'none'; frame-src 'none'; base-uri 'none'";
}

std::string policy_meta_element(std::string_view policy) {
  return "<meta http-equiv=\"Content-Security-Policy\" content=\"" + std::string(policy) + "\">";
}

}  // namespace lanyou::filter
