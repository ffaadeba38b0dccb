// Connections from the proxy to origin servers or to a next proxy: opening them, asking a next
// proxy for a tunnel, and keeping idle ones for reuse. Start with UpstreamPool and connect.
#pragma once

// Asio 1.74's awaitable.hpp uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "proxy/proxy_http.h"
#include "proxy/proxy_options.h"

namespace lanyou::proxy {

using error_code = boost::system::error_code;

// One connection to an origin server or to a next proxy, with what was read past the last message.
struct UpstreamConnection {
  explicit UpstreamConnection(const boost::asio::any_io_executor& executor) : stream(executor) {}

  boost::beast::tcp_stream stream;
  boost::beast::flat_buffer buffer;
  std::chrono::steady_clock::time_point idle_since;
};

// The key under which a connection is kept: the route chosen and, when direct, the origin.
// Connections of one route are never handed to a request of another.
std::string route_key(const UpstreamChoice& choice, const TargetUrl& origin);

// The idle connections of one io thread. Not thread-safe: each io thread has its own.
class UpstreamPool {
 public:
  // A kept connection for `key` that is still open, or nothing.
  std::unique_ptr<UpstreamConnection> take(const std::string& key);
  void put(const std::string& key, std::unique_ptr<UpstreamConnection> connection);

 private:
  std::unordered_map<std::string, std::vector<std::unique_ptr<UpstreamConnection>>> idle_;
};

// Where connect may go: anywhere, or only to addresses that are not this host's own.
enum class Destinations { any, other_hosts };

// What connect gives when the host resolves to this host's own addresses only and `destinations`
// keeps off them.
error_code own_host_refused();

// Resolves and connects within `timeout` (error::timeout when it runs out), to one of the host's
// addresses that `destinations` allows.
boost::asio::awaitable<error_code> connect(UpstreamConnection& connection, const std::string& host, std::uint16_t port,
                                           std::chrono::milliseconds timeout,
                                           Destinations destinations = Destinations::any);

// Asks the proxy at the far end of `connection` for a tunnel to `authority`. Returns the proxy's
// status (200..299 means the tunnel is open) or 0 with `ec` set when the exchange failed.
boost::asio::awaitable<int> request_tunnel(UpstreamConnection& connection, const std::string& authority,
                                           std::chrono::milliseconds timeout, error_code& ec);

// What kind of failure a connection's error is, for the page that explains it.
ProxyFailure classify_failure(const error_code& ec);

// One line for a failed connect, naming what could not be reached.
std::string describe_connect_failure(const error_code& ec, const std::string& what);

}  // namespace lanyou::proxy
