// The access rules of a proxy: CIDR matching, and asking the kernel whether an address is this
// host's own. Start with is_own_address.
#include "proxy/proxy_access.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <string>

namespace lanyou::proxy {
namespace {

namespace ip = boost::asio::ip;

// Compares whole bytes, then the remaining high bits. With 12 bits, the first byte is compared
// under 0xFF and the second under 0xF0, so 172, 16 and 172, 20 agree: both second bytes give 0x10.
// Zero bits match everything.
template <typename Bytes>
bool same_prefix(const Bytes& one, const Bytes& other, unsigned bits) {
  for (std::size_t i = 0; i < one.size() && bits > 0; ++i) {
    const unsigned take = std::min(bits, 8u);
    const unsigned mask = (0xFFu << (8 - take)) & 0xFFu;
    if ((one[i] & mask) != (other[i] & mask)) return false;
    bits -= take;
  }
  return true;
}

}  // namespace

// An IPv4 client on an IPv6 socket shows up as a mapped IPv6 address; turning it back lets IPv4
// rules apply to it.
ip::address plain_address(const ip::address& address) {
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return ip::make_address_v4(ip::v4_mapped, address.to_v6());
  }
  return address;
}

bool Network::contains(const ip::address& address) const {
  const ip::address plain = plain_address(address);
  // The families must agree first, as the two kinds have byte arrays of different lengths.
  if (plain.is_v4() != base.is_v4()) return false;
  if (plain.is_v4()) return same_prefix(plain.to_v4().to_bytes(), base.to_v4().to_bytes(), prefix_length);
  return same_prefix(plain.to_v6().to_bytes(), base.to_v6().to_bytes(), prefix_length);
}

// Without a slash the length stays at its maximum, so the network is that single address. Bits of
// the base beyond the prefix may be set, since same_prefix masks both sides.
std::optional<Network> parse_network(std::string_view text) {
  const std::size_t slash = text.find('/');
  boost::system::error_code ec;
  const ip::address base = plain_address(ip::make_address(std::string(text.substr(0, slash)), ec));
  if (ec) return std::nullopt;
  const unsigned most = base.is_v4() ? 32 : 128;
  unsigned length = most;
  if (slash != std::string_view::npos) {
    const std::string_view bits = text.substr(slash + 1);
    const auto [end, error] = std::from_chars(bits.data(), bits.data() + bits.size(), length);
    // The end test refuses trailing characters: "24x" parses as 24 but stops before the "x". For
    // IPv4, 33 is refused as too long.
    if (bits.empty() || error != std::errc() || end != bits.data() + bits.size() || length > most) return std::nullopt;
  }
  return Network{base, length};
}

bool is_own_address(const ip::address& address) {
  const ip::address plain = plain_address(address);
  if (plain.is_loopback() || plain.is_unspecified()) return true;
  // The kernel lets a socket bind only to an address of this host.
  sockaddr_storage storage{};
  // The zeroed storage leaves the port at 0, so the kernel picks a free one and a port in use
  // cannot spoil the answer.
  socklen_t length = 0;
  if (plain.is_v4()) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&storage);
    v4->sin_family = AF_INET;
    const auto bytes = plain.to_v4().to_bytes();
    // to_bytes gives network order, which sin_addr expects, so the bytes are copied unswapped.
    std::copy(bytes.begin(), bytes.end(), reinterpret_cast<unsigned char*>(&v4->sin_addr));
    length = sizeof(sockaddr_in);
  } else {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&storage);
    v6->sin6_family = AF_INET6;
    const auto bytes = plain.to_v6().to_bytes();
    std::copy(bytes.begin(), bytes.end(), v6->sin6_addr.s6_addr);
    // A link-local address can be bound only together with its interface.
    v6->sin6_scope_id = plain.to_v6().scope_id();
    length = sizeof(sockaddr_in6);
  }
  // A datagram socket suffices, as binding it sends nothing.
  const int probe = ::socket(storage.ss_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (probe < 0) return true;  // when the kernel cannot be asked, the address counts as ours
  const bool bound = ::bind(probe, reinterpret_cast<sockaddr*>(&storage), length) == 0;
  ::close(probe);
  return bound;
}

// An empty list admits every client, and loopback clients are admitted whatever the list says.
bool AccessRules::admits_client(const ip::address& client) const {
  if (clients.empty() || plain_address(client).is_loopback()) return true;
  return std::any_of(clients.begin(), clients.end(), [&](const Network& network) { return network.contains(client); });
}

// An empty list puts no limit on the port.
bool AccessRules::admits_connect_port(std::uint16_t port) const {
  return connect_ports.empty() || std::find(connect_ports.begin(), connect_ports.end(), port) != connect_ports.end();
}

}  // namespace lanyou::proxy
