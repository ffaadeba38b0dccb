// The bare TCP client: blocking socket calls with a receive time-out. Start at raw_exchange.
#include "tests/support/raw_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace lanyou::test_support {

sockaddr_in loopback_address(std::uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  return address;
}

namespace {

// Ties the descriptor to a scope, so the exceptions thrown by raw_exchange and unused_port still
// close it.
struct Socket {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ~Socket() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string raw_exchange(std::uint16_t port, std::string_view bytes, std::chrono::milliseconds timeout,
                         std::string_view until) {
  Socket s;
  auto address = loopback_address(port);
  // A socket that could not be opened has descriptor -1, on which connect fails too, so this one
  // check covers both.
  if (::connect(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
  // The time-out is split into whole seconds and the remaining microseconds: 1500 ms becomes 1 s
  // and 500000 µs.
  timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(s.fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  for (std::size_t sent = 0; sent < bytes.size();) {
    // send may take only part of the bytes, hence the loop. MSG_NOSIGNAL turns a connection closed
    // by the peer into an error return instead of a SIGPIPE that would end the test process.
    ssize_t n = ::send(s.fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    // A failed send does not end the exchange: the peer may have answered before it closed, and
    // that answer is still read below.
    if (n <= 0) break;
    sent += static_cast<std::size_t>(n);
  }
  std::string received;
  char buffer[16384];
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // The search covers all the text so far, so a marker split over two reads is found. The deadline
  // is checked between reads, and a read can itself wait a full time-out.
  while (std::chrono::steady_clock::now() < deadline && (until.empty() || received.find(until) == std::string::npos)) {
    ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
  }
  return received;
}

RawConnection::RawConnection(std::uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  auto address = loopback_address(port);
  if (fd_ < 0 || ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    // The destructor does not run when a constructor throws, so the descriptor is closed by hand
    // here.
    close();
    throw std::runtime_error("cannot connect to port " + std::to_string(port));
  }
}

RawConnection::~RawConnection() { close(); }

void RawConnection::send(std::string_view bytes) {
  for (std::size_t sent = 0; sent < bytes.size();) {
    ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return;
    sent += static_cast<std::size_t>(n);
  }
}

// An empty `until` is found at once, so nothing is read. When the peer closes or time runs out,
// the partial text is returned.
std::string RawConnection::receive_until(std::string_view until, std::chrono::milliseconds timeout) {
  timeval tv{static_cast<time_t>(timeout.count() / 1000), static_cast<suseconds_t>(timeout.count() % 1000 * 1000)};
  ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  std::string received;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  // One byte at a time, so not a byte beyond `until` is taken from the connection.
  char byte;
  while (received.find(until) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    if (::recv(fd_, &byte, 1, 0) != 1) break;
    received += byte;
  }
  return received;
}

void RawConnection::close() {
  if (fd_ >= 0) ::close(fd_);
  // Forgetting the number makes a second close, or the destructor after it, do nothing instead of
  // closing a descriptor that has since been reused.
  fd_ = -1;
}

std::uint16_t unused_port() {
  Socket s;
  auto address = loopback_address(0);
  socklen_t length = sizeof address;
  // Binding to port 0 makes the system choose a port, and getsockname reads the choice back.
  if (::bind(s.fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(s.fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    throw std::runtime_error("cannot find a free port");
  }
  return ntohs(address.sin_port);
}

std::string unused_address() { return "127.0.0.1:" + std::to_string(unused_port()); }

}  // namespace lanyou::test_support
