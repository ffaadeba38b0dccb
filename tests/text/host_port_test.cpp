// Hosts peeled from addresses, and host:port texts split.
#include "text/host_port.h"

#include <gtest/gtest.h>

namespace lanyou::text {
namespace {

// The host keeps its letter case and loses user info, port and IPv6 brackets. A "//" inside the
// query does not start a host. The result is empty without a scheme, without a host, or when a
// bracket is left open.
TEST(UrlHost, PeelsTheHostOfAnAbsoluteAddress) {
  const struct {
    const char* url;
    const char* host;
  } cases[] = {
      {"http://wap.example.com/index.wml", "wap.example.com"},
      {"http://Wap.Example:8080", "Wap.Example"},
      {"https://user:pw@m.example/a?b#c", "m.example"},
      {"http://[::1]:8080/x", "::1"},
      {"http://host?q=//x", "host"},
      {"file:///home/a.wml", ""},
      {"about:blank", ""},
      {"wap.example.com/x", ""},
      {"http://[::1/x", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(url_host(c.url), c.host) << c.url;
}

// Port 0 is accepted and 65536, one past the 16-bit range, is refused. A missing port or an empty
// host also gives nullopt.
TEST(SplitHostPort, SplitsHostAndPortAndRefusesOtherForms) {
  EXPECT_EQ(split_host_port("127.0.0.1:998"), (HostPort{"127.0.0.1", 998}));
  EXPECT_EQ(split_host_port("[::1]:0"), (HostPort{"::1", 0}));
  EXPECT_EQ(split_host_port("127.0.0.1"), std::nullopt);
  EXPECT_EQ(split_host_port(":80"), std::nullopt);
  EXPECT_EQ(split_host_port("host:65536"), std::nullopt);
}

}  // namespace
}  // namespace lanyou::text
