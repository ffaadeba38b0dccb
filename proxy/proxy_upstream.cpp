// Opening, tunnelling through and keeping upstream connections.
// Start reading at connect; UpstreamPool::take explains when a kept connection is reused.
#include "proxy/proxy_upstream.h"

#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/http/read.hpp>

namespace lanyou::proxy {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = boost::beast::http;
namespace {

using tcp = asio::ip::tcp;

// Kept connections per route and how long one may sit idle; servers commonly drop idle
// connections after a few seconds to a minute, and a dropped one costs a retry.
constexpr std::size_t kIdlePerRoute = 16;
// The age test is strict, so a connection idle for exactly 30 seconds is already too old to reuse.
constexpr auto kIdleLimit = std::chrono::seconds(30);

// True when the peer has not closed the connection and sent nothing unasked.
bool still_open(UpstreamConnection& connection) {
  char byte;
  ssize_t n = ::recv(connection.stream.socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  // A result of 0 means the peer has closed and 1 means bytes arrived that no request asked for.
  // Only "would block" shows a connection that is open and quiet.
  return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
}

}  // namespace

// Through a next proxy the origin is left out of the key, so requests to different origins share
// its connections. The prefixes keep the two kinds of route apart.
std::string route_key(const UpstreamChoice& choice, const TargetUrl& origin) {
  return choice ? "via " + choice->text() : "direct " + origin.authority();
}

// Searches from the newest connection back. Each one that fails a test is destroyed as its
// unique_ptr leaves the loop body, so the caller owns whatever is returned and dead entries do not
// pile up.
std::unique_ptr<UpstreamConnection> UpstreamPool::take(const std::string& key) {
  auto found = idle_.find(key);
  if (found == idle_.end()) return nullptr;
  auto& list = found->second;
  const auto now = std::chrono::steady_clock::now();
  while (!list.empty()) {
    auto connection = std::move(list.back());
    list.pop_back();
    // Leftover bytes in the buffer would be parsed as the start of the next response, so such a
    // connection is not reused.
    if (now - connection->idle_since < kIdleLimit && connection->buffer.size() == 0 && still_open(*connection)) {
      return connection;
    }
  }
  return nullptr;
}

void UpstreamPool::put(const std::string& key, std::unique_ptr<UpstreamConnection> connection) {
  auto& list = idle_[key];
  // Entries are appended with the current time and taken from the back, so the front is the
  // oldest. With 16 kept, a new one replaces it.
  if (list.size() >= kIdlePerRoute) list.erase(list.begin());
  connection->idle_since = std::chrono::steady_clock::now();
  // Clears the deadline of the last exchange, which would otherwise still apply to the next user's
  // operations.
  connection->stream.expires_never();
  list.push_back(std::move(connection));
}

error_code own_host_refused() {
  class Category : public boost::system::error_category {
   public:
    const char* name() const noexcept override { return "proxy access"; }
    std::string message(int) const override { return "the host's addresses are all this host's own"; }
  };
  static const Category category;
  return error_code(1, category);
}

asio::awaitable<error_code> connect(UpstreamConnection& connection, const std::string& host, std::uint16_t port,
                                    std::chrono::milliseconds timeout, Destinations destinations) {
  error_code ec;
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  tcp::resolver resolver(connection.stream.get_executor());
  auto resolved = co_await resolver.async_resolve(host, std::to_string(port), token);
  if (ec) co_return ec;
  // The check and the connection use the same addresses, so no second lookup can change them.
  std::vector<tcp::endpoint> endpoints;
  for (const auto& entry : resolved) {
    if (destinations == Destinations::any || !is_own_address(entry.endpoint().address())) {
      endpoints.push_back(entry.endpoint());
    }
  }
  if (endpoints.empty()) co_return own_host_refused();
  connection.stream.expires_after(timeout);
  co_await connection.stream.async_connect(endpoints, token);
  if (ec) co_return ec;
  // What follows runs under the session's own idle time-out, not the stream's timer.
  connection.stream.expires_never();
  connection.stream.socket().set_option(tcp::no_delay(true), ec);
  co_return error_code();
}

asio::awaitable<int> request_tunnel(UpstreamConnection& connection, const std::string& authority,
                                    std::chrono::milliseconds timeout, error_code& ec) {
  auto token = asio::redirect_error(asio::use_awaitable, ec);
  const std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
  connection.stream.expires_after(timeout);
  co_await asio::async_write(connection.stream, asio::buffer(request), token);
  if (ec) co_return 0;
  http::response_parser<http::empty_body> parser;
  parser.skip(true);  // an answer to CONNECT has no body; what follows belongs to the tunnel
  co_await http::async_read_header(connection.stream, connection.buffer, parser, token);
  if (ec) co_return 0;
  co_return parser.get().result_int();
}

ProxyFailure classify_failure(const error_code& ec) {
  if (ec == beast::error::timeout) return ProxyFailure::timed_out;
  if (ec == asio::error::connection_refused) return ProxyFailure::refused;
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again) {
    return ProxyFailure::unknown_host;
  }
  // A peer that went away shows up as a reset, as a broken pipe when writing or as end of file
  // when reading.
  if (ec == asio::error::connection_reset || ec == asio::error::broken_pipe || ec == asio::error::eof) {
    return ProxyFailure::reset;
  }
  return ProxyFailure::other;
}

std::string describe_connect_failure(const error_code& ec, const std::string& what) {
  if (ec == beast::error::timeout) return "connecting to " + what + " timed out";
  if (ec == asio::error::connection_refused) return "connection refused by " + what;
  if (ec == asio::error::host_not_found || ec == asio::error::host_not_found_try_again) {
    return "cannot resolve the host name of " + what;
  }
  return "cannot connect to " + what + " (" + ec.message() + ")";
}

}  // namespace lanyou::proxy
