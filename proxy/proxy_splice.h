// Moving bytes between two sockets inside the kernel (splice through a pipe), for large bodies
// and tunnels, with a watch that ends transfers that stall. Start with splice_copy, then run_tunnel.
#pragma once

// Asio 1.74's awaitable.hpp uses std::exchange without including <utility> itself.
#include <utility>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>

namespace lanyou::proxy {

using tcp = boost::asio::ip::tcp;
using error_code = boost::system::error_code;

inline constexpr std::uint64_t kUntilEnd = std::numeric_limits<std::uint64_t>::max();

// Calls `on_idle` once when no progress was reported for a whole period, as soon as the period
// has passed since the last progress. Transfers call touch() on every step forward.
class IdleWatch : public std::enable_shared_from_this<IdleWatch> {
 public:
  static std::shared_ptr<IdleWatch> start(const boost::asio::any_io_executor& executor,
                                          std::chrono::milliseconds period, std::function<void()> on_idle);
  IdleWatch(const boost::asio::any_io_executor& executor, std::chrono::milliseconds period,
            std::function<void()> on_idle);

  void touch() { last_progress_ = std::chrono::steady_clock::now(); }
  void stop();
  bool fired() const { return fired_; }

 private:
  void arm();

  boost::asio::steady_timer timer_;
  std::chrono::milliseconds period_;
  std::function<void()> on_idle_;
  std::chrono::steady_clock::time_point last_progress_ = std::chrono::steady_clock::now();
  bool stopped_ = false;
  bool fired_ = false;
};

struct SpliceResult {
  error_code ec;
  bool source_failed = false;  // the failure (or early end) was on the reading side
};

// Moves `limit` bytes (kUntilEnd: until the source's end of stream) from `from` to `to`.
// A stall the watch notices ends it with error::timed_out; an end of stream before `limit` with
// boost::beast::http::error::partial_message.
boost::asio::awaitable<SpliceResult> splice_copy(tcp::socket& from, tcp::socket& to, std::uint64_t limit,
                                                 IdleWatch& watch);

// Relays both ways between `a` and `b` until both directions have ended (each end of stream is
// passed on as a half close), one fails, or the tunnel stays silent for `idle`. `owner` keeps the
// sockets alive while the second direction runs.
boost::asio::awaitable<void> run_tunnel(tcp::socket& a, tcp::socket& b, std::chrono::milliseconds idle,
                                        std::shared_ptr<void> owner);

}  // namespace lanyou::proxy
