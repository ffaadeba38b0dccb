// The pages' nonces: 32 lowercase hex digits each, and never the same twice, whether a page asks
// the kernel itself or a server's PageNonces hands them out from its pool (past several refills).
#include "runtime/page_nonce.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace lanyou::runtime {
namespace {

bool is_token(const std::string& nonce) {
  return nonce.size() == 2 * kPageNonceBytes && nonce.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(PageNonce, EveryTokenIsFreshHex) {
  PageNonces nonces;
  std::set<std::string> seen;
  constexpr int kTokens = 1000;
  for (int i = 0; i < kTokens; ++i) {
    for (const std::string& nonce : {make_page_nonce(), nonces.next()}) {
      EXPECT_TRUE(is_token(nonce)) << nonce;
      EXPECT_TRUE(seen.insert(nonce).second) << "given twice: " << nonce;
    }
  }
  EXPECT_EQ(seen.size(), 2u * kTokens);
}

}  // namespace
}  // namespace lanyou::runtime
