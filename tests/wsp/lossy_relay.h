// A UDP relay on loopback between a client and a gateway that loses and reorders datagrams:
// each datagram, either way, is dropped with one probability and held back behind the next
// one with another. Random but seeded, so a run can be repeated. Start at LossyRelay.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

namespace lanyou::wsp::kannel_tests {

class LossyRelay {
 public:
  // Relays between the client that sends to port() and 127.0.0.1:gateway_port.
  LossyRelay(std::uint16_t gateway_port, double loss, double reorder, unsigned seed);
  ~LossyRelay();
  LossyRelay(const LossyRelay&) = delete;
  LossyRelay& operator=(const LossyRelay&) = delete;

  std::uint16_t port() const { return port_; }
  int dropped() const { return dropped_; }
  int reordered() const { return reordered_; }

 private:
  void run();

  double loss_;
  double reorder_;
  unsigned seed_;
  int client_fd_ = -1;   // bound on loopback; the client sends here
  int gateway_fd_ = -1;  // connected to the gateway
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> dropped_{0};
  std::atomic<int> reordered_{0};
  std::thread thread_;
};

}  // namespace lanyou::wsp::kannel_tests
