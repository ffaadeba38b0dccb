// The relay's loop: poll both sockets briefly, pass each datagram on, drop it, or hold it until
// the next one in its direction has gone (or a short while has passed).
#include "tests/wsp/lossy_relay.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <random>
#include <string>

#include "tests/support/raw_client.h"

namespace lanyou::wsp::kannel_tests {
namespace {

using Clock = std::chrono::steady_clock;

// One direction of the relay, with the datagram it holds back, if any.
struct Direction {
  // A hold ends when a later datagram in the same direction is sent or when until passes, so the
  // last datagram of an exchange is late but not stuck.
  struct Held {
    std::string datagram;
    Clock::time_point until;
  };
  std::optional<Held> held;
};

}  // namespace

LossyRelay::LossyRelay(std::uint16_t gateway_port, double loss, double reorder, unsigned seed)
    : loss_(loss), reorder_(reorder), seed_(seed) {
  client_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // Port 0 lets the system pick a free port; getsockname reads it back, so port() is valid once
  // the constructor returns.
  sockaddr_in address = test_support::loopback_address(0);
  socklen_t length = sizeof address;
  ::bind(client_fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(client_fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  gateway_fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  // One connected socket serves the relay's whole life, so the gateway sees the same client
  // address for every fetch made through it.
  const sockaddr_in gateway = test_support::loopback_address(gateway_port);
  ::connect(gateway_fd_, reinterpret_cast<const sockaddr*>(&gateway), sizeof gateway);
  // Started last, because run() uses both descriptors from its first poll.
  thread_ = std::thread([this] { run(); });
}

LossyRelay::~LossyRelay() {
  // The loop sees the flag after at most one 10 ms poll. The join must precede the closes, or the
  // thread could still be using the descriptors.
  stopping_ = true;
  thread_.join();
  ::close(client_fd_);
  ::close(gateway_fd_);
}

void LossyRelay::run() {
  std::mt19937 random(seed_);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  std::optional<sockaddr_in> client;
  Direction to_gateway, to_client;
  auto send = [&](Direction& direction, const std::string& datagram) {
    if (&direction == &to_gateway) {
      ::send(gateway_fd_, datagram.data(), datagram.size(), 0);
    } else if (client) {
      ::sendto(client_fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&*client),
               sizeof *client);
    }
  };
  auto pass = [&](Direction& direction, std::string datagram) {
    // Draws lie in [0, 1), so a loss of 0 drops nothing. A dropped datagram does not release a
    // held one.
    if (chance(random) < loss_) {
      ++dropped_;
      return;
    }
    // Only one datagram is held per direction; while A is held, B goes straight out and A follows
    // it, giving B, A.
    if (!direction.held && chance(random) < reorder_) {
      ++reordered_;
      direction.held = Direction::Held{std::move(datagram), Clock::now() + std::chrono::milliseconds(30)};
      return;
    }
    send(direction, datagram);
    if (direction.held) {
      send(direction, direction.held->datagram);
      direction.held.reset();
    }
  };
  while (!stopping_) {
    pollfd fds[2] = {{.fd = client_fd_, .events = POLLIN, .revents = 0},
                     {.fd = gateway_fd_, .events = POLLIN, .revents = 0}};
    ::poll(fds, 2, 10);
    // On an idle link poll returns every 10 ms, so a held datagram leaves roughly 30 to 40 ms
    // after it arrived.
    for (Direction* direction : {&to_gateway, &to_client}) {
      if (direction->held && Clock::now() >= direction->held->until) {
        send(*direction, direction->held->datagram);
        direction->held.reset();
      }
    }
    std::string datagram(65536, '\0');
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t length = sizeof from;
      const ssize_t got =
          ::recvfrom(client_fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got >= 0) {
        // Replies go to the latest sender, so a new fetch from another port takes over the relay.
        client = from;
        pass(to_gateway, datagram.substr(0, static_cast<std::size_t>(got)));
      }
    }
    if (fds[1].revents & POLLIN) {
      const ssize_t got = ::recv(gateway_fd_, datagram.data(), datagram.size(), 0);
      if (got >= 0) pass(to_client, datagram.substr(0, static_cast<std::size_t>(got)));
    }
  }
}

}  // namespace lanyou::wsp::kannel_tests
