// A bare TCP client for tests that must send bytes no HTTP client would (malformed requests,
// hand-made CONNECT or Upgrade exchanges). Start with raw_exchange.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace lanyou::test_support {

// Connects to 127.0.0.1:port, sends `bytes`, and returns everything received until the peer
// closes, the text received contains `until` (when given), or the time-out ends.
std::string raw_exchange(std::uint16_t port, std::string_view bytes,
                         std::chrono::milliseconds timeout = std::chrono::seconds(5), std::string_view until = {});

// One open connection to 127.0.0.1:port for exchanges in several steps. Closed (gracefully) in
// the destructor.
class RawConnection {
 public:
  explicit RawConnection(std::uint16_t port);
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  void send(std::string_view bytes);
  // Reads until the text received so far contains `until`, the peer closes, or the time-out ends;
  // never reads past what has arrived, so nothing is left unread when the text is complete.
  std::string receive_until(std::string_view until, std::chrono::milliseconds timeout = std::chrono::seconds(5));
  void close();

 private:
  int fd_ = -1;
};

// A free loopback port at the moment of the call, with nothing listening on it.
std::uint16_t unused_port();

// 127.0.0.1 at `port` (0: the system picks one when bound), as the socket calls take it.
sockaddr_in loopback_address(std::uint16_t port);
// The same as "127.0.0.1:port", for addresses where connections are refused.
std::string unused_address();

}  // namespace lanyou::test_support
