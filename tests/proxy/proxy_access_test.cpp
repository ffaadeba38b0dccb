// Tests of the proxy's access rules: CIDR matching, and the kernel's word on which addresses are
// this host's own. Start with NetworkContains.
#include "proxy/proxy_access.h"

#include <ifaddrs.h>
#include <netinet/in.h>

#include <gtest/gtest.h>

#include <memory>

namespace lanyou::proxy {
namespace {

namespace ip = boost::asio::ip;

TEST(ProxyAccess, NetworkContainsTheAddressesOfItsPrefix) {
  const struct {
    const char* network;
    const char* address;
    bool contains;
  } cases[] = {
      {"192.168.1.0/24", "192.168.1.200", true},
      {"192.168.1.0/24", "192.168.2.1", false},
      {"10.0.0.1", "10.0.0.1", true},
      {"10.0.0.1", "10.0.0.2", false},
      {"10.0.0.0/9", "10.127.255.255", true},
      {"10.0.0.0/9", "10.128.0.0", false},
      {"0.0.0.0/0", "203.0.113.9", true},
      {"2001:db8::/32", "2001:db8:1::5", true},
      {"2001:db8::/32", "2001:db9::1", false},
      {"192.168.1.0/24", "::ffff:192.168.1.7", true},
      {"2001:db8::/32", "192.168.1.7", false},
      {"::ffff:10.0.0.0/8", "10.1.2.3", true},
  };
  for (const auto& c : cases) {
    const auto network = parse_network(c.network);
    ASSERT_TRUE(network.has_value()) << c.network;
    EXPECT_EQ(network->contains(ip::make_address(c.address)), c.contains) << c.network << " " << c.address;
  }
  for (const char* bad : {"", "/24", "10.0.0.0/", "10.0.0.0/33", "2001:db8::/129", "10.0.0.0/x", "host.example"}) {
    EXPECT_FALSE(parse_network(bad).has_value()) << bad;
  }
}

struct IfaddrsFree {
  void operator()(ifaddrs* list) const { freeifaddrs(list); }
};

// Loopback, the unspecified address and every address of this host's interfaces are its own;
// an address of the documentation range, which no interface here carries, is not.
TEST(ProxyAccess, OwnAddressesAreThoseOfThisHost) {
  for (const char* own : {"127.0.0.1", "127.45.6.7", "::1", "0.0.0.0", "::", "::ffff:127.0.0.1"}) {
    EXPECT_TRUE(is_own_address(ip::make_address(own))) << own;
  }
  EXPECT_FALSE(is_own_address(ip::make_address("198.51.100.77")));
  ifaddrs* found = nullptr;
  ASSERT_EQ(getifaddrs(&found), 0);
  const std::unique_ptr<ifaddrs, IfaddrsFree> list(found);
  for (const ifaddrs* entry = list.get(); entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    const ip::address_v4 address(ntohl(v4->sin_addr.s_addr));
    EXPECT_TRUE(is_own_address(address)) << entry->ifa_name << " " << address.to_string();
  }
}

}  // namespace
}  // namespace lanyou::proxy
