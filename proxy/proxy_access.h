// Who may use a proxy and where it may lead them: client networks, the ports CONNECT may reach,
// and the shield that keeps other machines away from this host's own services. Start with
// AccessRules; the proxies of the browser and the companion leave every rule open.
#pragma once

#include <boost/asio/ip/address.hpp>

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace lanyou::proxy {

// A network in CIDR form: "192.168.1.0/24", "2001:db8::/32"; an address alone is one host.
struct Network {
  boost::asio::ip::address base;
  unsigned prefix_length = 0;

  bool contains(const boost::asio::ip::address& address) const;
};

// Nothing when the text is no address with an optional "/bits" that fits it.
std::optional<Network> parse_network(std::string_view text);

// An IPv4 address written as IPv6 ("::ffff:127.0.0.1") becomes the IPv4 address it is.
boost::asio::ip::address plain_address(const boost::asio::ip::address& address);

// True for an address of this host: loopback, the unspecified address (which reaches this host
// as a destination) and the address of any of its interfaces, asked of the kernel.
bool is_own_address(const boost::asio::ip::address& address);

struct AccessRules {
  // The networks whose clients may connect; empty lets every client in. Loopback clients always
  // may. Any other client's connection is closed as soon as it is accepted, unanswered.
  std::vector<Network> clients;
  // The ports CONNECT may open tunnels to; empty allows any port. Others are answered 403.
  std::vector<std::uint16_t> connect_ports;
  // When true, requests and tunnels of clients from other than a loopback address never go to
  // an address of this host (loopback, localhost and every interface address, whatever name resolves to it): they
  // are answered 403, so the proxy opens no door to services that listen only locally.
  bool shield_own_host = false;

  bool admits_client(const boost::asio::ip::address& client) const;
  bool admits_connect_port(std::uint16_t port) const;
};

}  // namespace lanyou::proxy
