// Start with the constructor: one accepting thread, then two pumping threads per connection.
#include "tests/support/bare_relay.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanyou::test_support {
namespace {

using tcp = boost::asio::ip::tcp;

// Moves bytes from one socket to the other until the source ends, then half-closes the sink.
void pump(int from, int to) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return;
  ::fcntl(pipe_ends[1], F_SETPIPE_SZ, 1 << 20);
  for (ssize_t n; (n = ::splice(from, nullptr, pipe_ends[1], nullptr, 1 << 20, SPLICE_F_MOVE)) > 0;) {
    while (n > 0) {
      ssize_t m = ::splice(pipe_ends[0], nullptr, to, nullptr, static_cast<std::size_t>(n), SPLICE_F_MOVE);
      if (m <= 0) break;
      n -= m;
    }
  }
  ::shutdown(to, SHUT_WR);
  ::close(pipe_ends[0]);
  ::close(pipe_ends[1]);
}

tcp::endpoint loopback(std::uint16_t port) { return {boost::asio::ip::make_address("127.0.0.1"), port}; }

}  // namespace

BareRelay::BareRelay(std::uint16_t target_port) : acceptor_(io_, loopback(0)) {
  thread_ = std::thread([this, target_port] {
    for (;;) {
      boost::system::error_code ec;
      tcp::socket client = acceptor_.accept(ec);
      if (ec) return;
      tcp::socket target(io_);
      target.connect(loopback(target_port), ec);
      if (ec) continue;
      // The connection's threads own copies of the two descriptors, so they may outlive the relay.
      const int a = ::dup(client.native_handle());
      const int b = ::dup(target.native_handle());
      std::thread([a, b] {
        std::thread up([=] { pump(a, b); });
        pump(b, a);
        up.join();
        ::close(a);
        ::close(b);
      }).detach();
    }
  });
}

BareRelay::~BareRelay() {
  ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
  thread_.join();
}

}  // namespace lanyou::test_support
