// The store of the last WML exchanges: requests wait by address for their response, and the
// newest exchange for an address is the one the inspector shows.
#include "filter/wml_exchanges.h"

#include <algorithm>

namespace lanyou::filter {
namespace {

template <typename List>
auto newest_for(List& list, std::string_view url) {
  return std::find_if(list.rbegin(), list.rend(), [&](const WmlExchange& exchange) { return exchange.url == url; });
}

void keep_bounded(std::deque<WmlExchange>& list, WmlExchange exchange) {
  list.push_back(std::move(exchange));
  if (list.size() > WmlExchanges::kMostKept) list.pop_front();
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
  exchange.method = "GET";
  exchange.url = url;
  if (auto pending = newest_for(pending_, url); pending != pending_.rend()) {
    exchange = std::move(*pending);
    pending_.erase(std::next(pending).base());
    exchange.wait =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now() - exchange.sent_at);
  }
  exchange.status = status;
  exchange.reason = std::move(reason);
  exchange.response_headers = std::move(headers);
  keep_bounded(kept_, std::move(exchange));
}

void WmlExchanges::complete(const std::string& url, std::string deck, std::string charset, bool wbxml,
                            std::chrono::microseconds conversion) {
  std::lock_guard lock(mutex_);
  auto kept = newest_for(kept_, url);
  if (kept == kept_.rend()) return;
  kept->deck = std::move(deck);
  kept->charset = std::move(charset);
  kept->wbxml = wbxml;
  kept->conversion = conversion;
  drop_oldest_past_deck_bound();
}

void WmlExchanges::record(WmlExchange exchange) {
  std::lock_guard lock(mutex_);
  keep_bounded(kept_, std::move(exchange));
  drop_oldest_past_deck_bound();
}

void WmlExchanges::drop_oldest_past_deck_bound() {
  std::size_t deck_bytes = 0;
  for (const WmlExchange& kept : kept_) deck_bytes += kept.deck.size();
  while (deck_bytes > kMostDeckBytes && kept_.size() > 1) {
    deck_bytes -= kept_.front().deck.size();
    kept_.pop_front();
  }
}

std::optional<WmlExchange> WmlExchanges::last_for(std::string_view url) const {
  url = url.substr(0, url.find('#'));
  std::lock_guard lock(mutex_);
  auto kept = newest_for(kept_, url);
  if (kept == kept_.rend()) return std::nullopt;
  return *kept;
}

}  // namespace lanyou::filter
