// The WAP gateway's address as the settings and the command line give it, and the address
// that messages and the error page name.
#include "filter/wap_gateway.h"

#include <gtest/gtest.h>

namespace lanyou::filter {
namespace {

// Checks how a typed gateway address and a mode become a gateway, and which requests then use it.
// Each row of the table is parsed and, if accepted, turned back into text, so one pass covers both
// directions. The later tests cover the on/off setting, the mode words and the request methods.
struct AddressCase {
  const char* typed;
  bool connectionless;
  const char* named;  // nullptr: rejected
};

// Without a port the mode supplies it, 9200 for connectionless and 9201 otherwise; a typed port
// such as 9300 stays in either mode.
const AddressCase kAddressCases[] = {
    {"127.0.0.1", false, "127.0.0.1:9201"},
    {"127.0.0.1", true, "127.0.0.1:9200"},
    {"gw.example:9300", false, "gw.example:9300"},
    {"[::1]", false, "[::1]:9201"},
    {"[::1]:9300", true, "[::1]:9300"},
    {"", false, nullptr},
    {":9201", false, nullptr},
    {"gw:port", false, nullptr},
    {"gw:70000", false, nullptr},
};

TEST(WapGatewayTest, AddressesParseAndAreNamedWithTheModesPort) {
  for (const AddressCase& c : kAddressCases) {
    SCOPED_TRACE(c.typed);
    const auto gateway = parse_wap_gateway(c.typed, c.connectionless);
    ASSERT_EQ(gateway.has_value(), c.named != nullptr);
    if (gateway) {
      EXPECT_EQ(wap_gateway_address(*gateway), c.named);
      EXPECT_EQ(gateway->connectionless, c.connectionless);
    }
  }
}

TEST(WapGatewayTest, OnlyASettingSwitchedOnWithAGoodAddressGivesAGateway) {
  EXPECT_EQ(gateway_of({true, "127.0.0.1:9200", true}), (WapGateway{"127.0.0.1", 9200, true}));
  // A good address gives no gateway while the setting is off.
  EXPECT_FALSE(gateway_of({false, "127.0.0.1:9200", true}));
  EXPECT_FALSE(gateway_of({true, "not a:port", false}));
  EXPECT_EQ(parse_wap_gateway_mode("Connectionless"), true);
  EXPECT_EQ(parse_wap_gateway_mode("session"), false);
  EXPECT_FALSE(parse_wap_gateway_mode("udp"));
}

TEST(WapGatewayTest, PlainGetAndPostGoThroughTheGateway) {
  for (const char* method : {"GET", "POST"}) EXPECT_TRUE(goes_through_gateway({method, "http://a.example/"}));
  for (const char* method : {"HEAD", "PUT", "OPTIONS"})
    EXPECT_FALSE(goes_through_gateway({method, "http://a.example/"}));
}

}  // namespace
}  // namespace lanyou::filter
