// A UDP socket connected to one peer, with receives that end at a deadline. Connected, so the
// system delivers only the peer's datagrams and reports a peer port where nothing listens.
// Start at UdpSocket::open.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace lanyou::wsp {

class UdpSocket {
 public:
  using Clock = std::chrono::steady_clock;

  // A socket on an ephemeral port connected to host:port; nothing and the reason in error
  // when the host does not resolve or the socket cannot be made.
  static std::optional<UdpSocket> open(const std::string& host, std::uint16_t port, std::string& error);
  ~UdpSocket();
  UdpSocket(UdpSocket&& other) noexcept;
  UdpSocket& operator=(UdpSocket&&) = delete;
  UdpSocket(const UdpSocket&) = delete;
  UdpSocket& operator=(const UdpSocket&) = delete;

  // Sends one datagram; the reason on failure.
  std::optional<std::string> send(std::string_view datagram);

  struct TimedOut {};
  struct Failed {
    std::string reason;
  };
  // The next datagram, or TimedOut at the deadline, or Failed (for instance when the peer's
  // port is closed).
  std::variant<std::string, TimedOut, Failed> receive(Clock::time_point deadline);

 private:
  explicit UdpSocket(int fd) : fd_(fd) {}
  int fd_ = -1;
};

}  // namespace lanyou::wsp
