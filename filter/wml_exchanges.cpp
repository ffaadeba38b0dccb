// The store of the last WML exchanges: requests wait by address for their response, and the
// newest exchange for an address is the one the inspector shows.
#include "filter/wml_exchanges.h"

#include <algorithm>

namespace lanyou::filter {
namespace {

// An exchange moves through two bounded queues guarded by one mutex. note_request puts it in
// pending_, note_gateway adds to it there, and note_response moves it to kept_, where complete
// fills in the deck; record puts a whole exchange into kept_ directly. Lookups walk a list from
// the back, so the newest entry wins when an address repeats.
template <typename List>
auto newest_for(List& list, std::string_view url) {
  return std::find_if(list.rbegin(), list.rend(), [&](const WmlExchange& exchange) { return exchange.url == url; });
}

// Adds the exchange, dropping the oldest past the count; returns the deck bytes dropped.
std::size_t keep_bounded(std::deque<WmlExchange>& list, WmlExchange exchange) {
  list.push_back(std::move(exchange));
  // Each call adds one entry, so dropping one restores the bound: with 32 held, the 33rd goes in
  // and the front leaves.
  if (list.size() <= WmlExchanges::kMostKept) return 0;
  const std::size_t dropped = list.front().deck.size();
  list.pop_front();
  return dropped;
}

}  // namespace

void WmlExchanges::note_request(std::string method, std::string url, HeaderFields headers) {
  WmlExchange exchange;
  exchange.method = std::move(method);
  exchange.url = std::move(url);
  exchange.request_headers = std::move(headers);
  exchange.sent_at = std::chrono::system_clock::now();
  std::lock_guard lock(mutex_);
  keep_bounded(pending_, std::move(exchange));
}

void WmlExchanges::note_gateway(const std::string& url, std::string gateway) {
  std::lock_guard lock(mutex_);
  if (auto pending = newest_for(pending_, url); pending != pending_.rend()) pending->gateway = std::move(gateway);
}

void WmlExchanges::note_response(const std::string& url, unsigned status, std::string reason, HeaderFields headers) {
  std::lock_guard lock(mutex_);
  WmlExchange exchange;
  if (auto pending = newest_for(pending_, url); pending != pending_.rend()) {
    exchange = std::move(*pending);
    // A reverse iterator's base() points one past its element, so it is advanced first: for the
    // last entry, base() alone would be end(), which cannot be erased.
    pending_.erase(std::next(pending).base());
    exchange.wait =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now() - exchange.sent_at);
  } else {
    // No request is waiting, perhaps because newer ones pushed it out, so the exchange starts here
    // with GET assumed and no request header or wait.
    exchange.method = "GET";
    exchange.url = url;
  }
  exchange.status = status;
  exchange.reason = std::move(reason);
  exchange.response_headers = std::move(headers);
  // The deck's size must be read before the next line moves the exchange away.
  deck_bytes_ += exchange.deck.size();
  deck_bytes_ -= keep_bounded(kept_, std::move(exchange));
}

void WmlExchanges::complete(const std::string& url, SharedText deck, std::string charset, bool wbxml,
                            std::chrono::microseconds conversion) {
  std::lock_guard lock(mutex_);
  auto kept = newest_for(kept_, url);
  if (kept == kept_.rend()) return;
  // The old deck's bytes come off first, so completing an exchange twice does not count it twice.
  deck_bytes_ -= kept->deck.size();
  deck_bytes_ += deck.size();
  kept->deck = std::move(deck);
  kept->charset = std::move(charset);
  kept->wbxml = wbxml;
  kept->conversion = conversion;
  drop_oldest_past_deck_bound();
}

void WmlExchanges::record(WmlExchange exchange) {
  std::lock_guard lock(mutex_);
  deck_bytes_ += exchange.deck.size();
  deck_bytes_ -= keep_bounded(kept_, std::move(exchange));
  drop_oldest_past_deck_bound();
}

void WmlExchanges::drop_oldest_past_deck_bound() {
  // Decks of 10 and 9 MiB exceed the 16 MiB bound, so the older goes; a single deck of 20 MiB
  // stays.
  while (deck_bytes_ > kMostDeckBytes && kept_.size() > 1) {
    deck_bytes_ -= kept_.front().deck.size();
    kept_.pop_front();
  }
}

std::optional<WmlExchange> WmlExchanges::last_for(std::string_view url) const {
  // Without a '#', find gives npos and the whole address is kept; "a.wml#card2" is looked up as
  // "a.wml".
  url = url.substr(0, url.find('#'));
  std::lock_guard lock(mutex_);
  auto kept = newest_for(kept_, url);
  if (kept == kept_.rend()) return std::nullopt;
  return *kept;
}

}  // namespace lanyou::filter
