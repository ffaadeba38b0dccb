// A bare TCP relay in front of a loopback server, for benchmarks: the best any relay can do on
// this machine, to set a proxy's figures beside. It parses nothing and moves bytes with blocking
// splice(2) calls, one thread per direction.
#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include <cstdint>
#include <thread>

namespace lanyou::test_support {

class BareRelay {
 public:
  // Listens on a system-chosen loopback port; every connection gets its own to 127.0.0.1:target_port.
  explicit BareRelay(std::uint16_t target_port);
  ~BareRelay();
  BareRelay(const BareRelay&) = delete;
  BareRelay& operator=(const BareRelay&) = delete;

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

 private:
  boost::asio::io_context io_;
  boost::asio::ip::tcp::acceptor acceptor_;
  std::thread thread_;
};

}  // namespace lanyou::test_support
