// The last WML exchanges the filtering proxy saw, for the deck inspector: each deck's request
// and response header as they crossed the proxy, the deck's text as the converter read it, the
// charset it was read in, and how long each step took. Start with WmlExchanges.
#pragma once

#include "filter/shared_text.h"

#include <chrono>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lanyou::filter {

using HeaderFields = std::vector<std::pair<std::string, std::string>>;

// One deck's request and response. The header fields are the ones the engine sent and the site
// answered (cookies included: they are the user's own, shown only to the user); nothing here is
// ever written to a log.
struct WmlExchange {
  std::string method;
  std::string url;
  // The WAP gateway the deck came through, "host:port（mode in words）"; empty for one the site sent over
  // HTTP. The status and response fields are then the WSP reply's, as decoded.
  std::string gateway;
  unsigned status = 0;
  std::string reason;
  HeaderFields request_headers;
  // The site's header, before the filter made the converted page's of it.
  HeaderFields response_headers;
  // The deck as the converter read it: the body with its content codings undone, or for a WBXML
  // deck the WML text it decodes to (UTF-8). Shared with the cache file's writer, not copied.
  SharedText deck;
  // The charset the converter read the deck in.
  std::string charset;
  bool wbxml = false;
  // When the request went out, from then until the response header came, and how long the
  // conversion took once the body was whole.
  std::chrono::system_clock::time_point sent_at{};
  std::chrono::microseconds wait{0};
  std::chrono::microseconds conversion{0};
};

// A bounded store shared by the proxy's threads (which write) and the window (which reads).
class WmlExchanges {
 public:
  // The most exchanges kept, and the most bytes of decks they hold together (the newest
  // exchange is kept whatever its size); the oldest goes first.
  static constexpr std::size_t kMostKept = 32;
  static constexpr std::size_t kMostDeckBytes = 16 * 1024 * 1024;

  // A request on its way: kept until its deck's response comes (or newer requests push it out),
  // matched by address.
  void note_request(std::string method, std::string url, HeaderFields headers);
  // The request for `url` on its way goes through the WAP gateway `gateway`.
  void note_gateway(const std::string& url, std::string gateway);
  // The response header of the request for `url` came: the exchange is kept from now on, its
  // deck filled in by complete().
  void note_response(const std::string& url, unsigned status, std::string reason, HeaderFields headers);
  // The deck of the last exchange for `url` was converted.
  void complete(const std::string& url, SharedText deck, std::string charset, bool wbxml,
                std::chrono::microseconds conversion);

  // Keeps a whole exchange, as a deck read from disk makes one.
  void record(WmlExchange exchange);

  // The last exchange for `url` (its fragment aside), if one is kept.
  std::optional<WmlExchange> last_for(std::string_view url) const;

 private:
  // Drops the oldest kept exchanges while their decks hold more than kMostDeckBytes.
  void drop_oldest_past_deck_bound();

  mutable std::mutex mutex_;
  std::deque<WmlExchange> pending_;
  std::deque<WmlExchange> kept_;
  // The bytes of the decks in kept_, counted as they come and go.
  std::size_t deck_bytes_ = 0;
};

}  // namespace lanyou::filter
