// The store of the last WML exchanges: a response is paired with the request for its address
// (and the gateway it went through, if one), the deck fills in the newest exchange, only the last few are kept (and
// only so many bytes of decks), and the proxy's threads may write while the window reads.
#include "filter/wml_exchanges.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace lanyou::filter {
namespace {

TEST(WmlExchangesTest, PairsEachResponseWithItsRequestAndKeepsTheLastFew) {
  WmlExchanges exchanges;
  exchanges.note_request("GET", "http://a.test/deck.wml", {{"Cookie", "k=1"}});
  exchanges.note_request("POST", "http://b.test/form.wml", {{"Content-Type", "application/x-www-form-urlencoded"}});
  exchanges.note_gateway("http://b.test/form.wml", "127.0.0.1:9201（面向连接）");
  exchanges.note_response("http://b.test/form.wml", 200, "OK", {{"Content-Type", "text/vnd.wap.wml"}});
  exchanges.note_response("http://a.test/deck.wml", 404, "Not Found", {{"Set-Cookie", "k=2"}});
  exchanges.complete("http://a.test/deck.wml", "<wml/>", "gb2312", false, std::chrono::microseconds(5));

  const auto a = exchanges.last_for("http://a.test/deck.wml#card");
  ASSERT_TRUE(a);
  EXPECT_EQ(a->method, "GET");
  EXPECT_EQ(a->status, 404u);
  EXPECT_EQ(a->request_headers, (HeaderFields{{"Cookie", "k=1"}}));
  EXPECT_EQ(a->response_headers, (HeaderFields{{"Set-Cookie", "k=2"}}));
  EXPECT_EQ(a->deck, "<wml/>");
  EXPECT_EQ(a->charset, "gb2312");
  EXPECT_TRUE(a->gateway.empty()) << "came over HTTP";
  const auto b = exchanges.last_for("http://b.test/form.wml");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->method, "POST");
  EXPECT_EQ(b->gateway, "127.0.0.1:9201（面向连接）");
  EXPECT_TRUE(b->deck.empty());
  EXPECT_FALSE(exchanges.last_for("http://c.test/"));

  // Newer exchanges push the oldest out.
  for (std::size_t i = 0; i < WmlExchanges::kMostKept; ++i) {
    exchanges.note_response("http://n.test/" + std::to_string(i), 200, "OK", {});
  }
  EXPECT_FALSE(exchanges.last_for("http://a.test/deck.wml"));
  EXPECT_TRUE(exchanges.last_for("http://n.test/0"));
}

// Big decks push the oldest out before the count does: what the store holds stays within its
// byte bound, except the newest exchange, which is kept whatever its size.
TEST(WmlExchangesTest, TheDecksKeptStayWithinTheirByteBound) {
  WmlExchanges exchanges;
  const std::size_t third = WmlExchanges::kMostDeckBytes / 3 + 1;
  for (int i = 0; i < 4; ++i) {
    const std::string url = "http://big.test/" + std::to_string(i);
    exchanges.note_response(url, 200, "OK", {});
    exchanges.complete(url, std::string(third, 'x'), "utf-8", false, std::chrono::microseconds(1));
  }
  EXPECT_FALSE(exchanges.last_for("http://big.test/0"));
  EXPECT_FALSE(exchanges.last_for("http://big.test/1"));
  EXPECT_TRUE(exchanges.last_for("http://big.test/2"));
  EXPECT_TRUE(exchanges.last_for("http://big.test/3"));

  WmlExchange huge;
  huge.url = "file:///huge.wml";
  huge.deck = std::string(WmlExchanges::kMostDeckBytes + 1, 'y');
  exchanges.record(std::move(huge));
  EXPECT_FALSE(exchanges.last_for("http://big.test/3"));
  const auto kept = exchanges.last_for("file:///huge.wml");
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->deck.size(), WmlExchanges::kMostDeckBytes + 1);
}

TEST(WmlExchangesTest, TakesWritesFromSeveralThreadsWhileRead) {
  WmlExchanges exchanges;
  std::vector<std::jthread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([&exchanges, t] {
      for (int i = 0; i < 500; ++i) {
        const std::string url = "http://w.test/" + std::to_string(t) + "/" + std::to_string(i);
        exchanges.note_request("GET", url, {});
        exchanges.note_response(url, 200, "OK", {});
        exchanges.complete(url, "deck", "utf-8", false, {});
      }
    });
  }
  for (int i = 0; i < 500; ++i) exchanges.last_for("http://w.test/0/" + std::to_string(i));
  writers.clear();
  // Every exchange kept is whole, and no more are kept than the bound.
  std::size_t kept = 0;
  for (int t = 0; t < 4; ++t) {
    for (int i = 0; i < 500; ++i) {
      const auto exchange = exchanges.last_for("http://w.test/" + std::to_string(t) + "/" + std::to_string(i));
      if (!exchange) continue;
      ++kept;
      EXPECT_EQ(exchange->status, 200u);
      EXPECT_EQ(exchange->deck, "deck");
    }
  }
  EXPECT_EQ(kept, WmlExchanges::kMostKept);
}

}  // namespace
}  // namespace lanyou::filter
