// The connected UDP socket over POSIX calls.
#include "wsp/udp_socket.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace lanyou::wsp {
namespace {

struct AddrInfoFree {
  void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

std::string system_error(std::string_view what) { return std::string(what) + ": " + std::strerror(errno); }

}  // namespace

std::optional<UdpSocket> UdpSocket::open(const std::string& host, std::uint16_t port, std::string& error) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_DGRAM;
  hints.ai_family = AF_UNSPEC;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (const int status = getaddrinfo(host.c_str(), service.c_str(), &hints, &found); status != 0) {
    error = "cannot resolve " + host + ": " + gai_strerror(status);
    return std::nullopt;
  }
  std::unique_ptr<addrinfo, AddrInfoFree> owned(found);
  for (addrinfo* candidate = found; candidate; candidate = candidate->ai_next) {
    const int fd = ::socket(candidate->ai_family, candidate->ai_socktype | SOCK_CLOEXEC, candidate->ai_protocol);
    if (fd < 0) {
      error = system_error("socket");
      continue;
    }
    if (::connect(fd, candidate->ai_addr, candidate->ai_addrlen) == 0) return UdpSocket(fd);
    error = system_error("connect to " + host + ":" + service);
    ::close(fd);
  }
  return std::nullopt;
}

UdpSocket::~UdpSocket() {
  if (fd_ >= 0) ::close(fd_);
}

UdpSocket::UdpSocket(UdpSocket&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

std::optional<std::string> UdpSocket::send(std::string_view datagram) {
  if (::send(fd_, datagram.data(), datagram.size(), 0) == static_cast<ssize_t>(datagram.size())) return std::nullopt;
  return system_error("send");
}

std::variant<std::string, UdpSocket::TimedOut, UdpSocket::Failed> UdpSocket::receive(Clock::time_point deadline) {
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return TimedOut{};
    pollfd wait{.fd = fd_, .events = POLLIN, .revents = 0};
    const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return Failed{system_error("poll")};
    if (ready == 0) continue;
    std::string datagram(65536, '\0');
    const ssize_t got = ::recv(fd_, datagram.data(), datagram.size(), 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0 && errno == ECONNREFUSED) return Failed{"nothing listens at the gateway's port (connection refused)"};
    if (got < 0) return Failed{system_error("receive")};
    datagram.resize(static_cast<std::size_t>(got));
    return datagram;
  }
}

}  // namespace lanyou::wsp
