// A UDP peer on loopback that stands where a WAP gateway would and answers each datagram as
// the test says: garbage, aborts, or nothing. Start at FakeGateway.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace lanyou::wsp::fake_gateway_tests {

class FakeGateway {
 public:
  // answer gets every datagram that arrives and gives the datagrams to send back.
  using Answer = std::function<std::vector<std::string>(std::string_view datagram)>;
  explicit FakeGateway(Answer answer);
  ~FakeGateway();
  FakeGateway(const FakeGateway&) = delete;
  FakeGateway& operator=(const FakeGateway&) = delete;

  std::uint16_t port() const { return port_; }
  // How many datagrams arrived so far.
  int received() const { return received_; }

 private:
  void serve();

  Answer answer_;
  int fd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> received_{0};
  std::thread thread_;
};

}  // namespace lanyou::wsp::fake_gateway_tests
