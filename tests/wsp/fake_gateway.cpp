// The fake gateway's socket and its thread, which polls briefly so that it stops by itself.
#include "tests/wsp/fake_gateway.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace lanyou::wsp::fake_gateway_tests {

// Runs a UDP peer on a loopback port that the kernel picks, since the socket is bound with port 0,
// and reads that port back for the client. The thread starts last, once socket and port are set.
// It loops in serve, passing datagrams to the test's answer and sending the replies to the
// datagram's sender, until the destructor stops it.
FakeGateway::FakeGateway(Answer answer) : answer_(std::move(answer)) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
  port_ = ntohs(address.sin_port);
  thread_ = std::thread([this] { serve(); });
}

FakeGateway::~FakeGateway() {
  stopping_ = true;
  // Joined before the close, so serve never polls a closed descriptor.
  thread_.join();
  ::close(fd_);
}

void FakeGateway::serve() {
  while (!stopping_) {
    pollfd wait{.fd = fd_, .events = POLLIN, .revents = 0};
    if (::poll(&wait, 1, 50) <= 0) continue;
    std::string datagram(65536, '\0');
    sockaddr_in from{};
    socklen_t length = sizeof from;
    const ssize_t got =
        ::recvfrom(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&from), &length);
    if (got < 0) continue;
    datagram.resize(static_cast<std::size_t>(got));
    ++received_;
    for (const std::string& reply : answer_(datagram)) {
      ::sendto(fd_, reply.data(), reply.size(), 0, reinterpret_cast<sockaddr*>(&from), length);
    }
  }
}

}  // namespace lanyou::wsp::fake_gateway_tests
