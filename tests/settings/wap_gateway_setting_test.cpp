// The WAP gateway setting in a real settings file: off by default, an address a user wrote by
// hand turns it on, UseWapGateway=0 keeps the address while off, and a write reads back whole.
#include "settings/wap_gateway_setting.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace lanyou::settings {
namespace {

struct ReadCase {
  const char* name;
  const char* file;  // nullptr: no file
  WapGatewaySetting expected;
};

const ReadCase kReadCases[] = {
    {"no file: off", nullptr, {}},
    {"no keys: off", "[setting]\nUAID=1\n", {}},
    {"an address alone turns it on, sessions by default",
     "[setting]\nWapGateway=10.0.0.1:9201\n",
     {true, "10.0.0.1:9201", false}},
    {"connectionless in any case", "[setting]\nWapGateway=gw\nWapGatewayMode=ConnectionLess\n", {true, "gw", true}},
    {"switched off, the address kept",
     "[setting]\nUseWapGateway=0\nWapGateway=gw:9200\nWapGatewayMode=connectionless\n",
     {false, "gw:9200", true}},
    {"switched on without an address: off", "[setting]\nUseWapGateway=1\n", {}},
};

TEST(WapGatewaySettingTest, ReadsTheKeysAsWritten) {
  for (const ReadCase& c : kReadCases) {
    SCOPED_TRACE(c.name);
    test_support::TempDir folder;
    const auto path = folder.path() / "setting.ini";
    if (c.file) std::ofstream(path) << c.file;
    EXPECT_EQ(read_wap_gateway_setting(IniFile(path)), c.expected);
  }
}

TEST(WapGatewaySettingTest, WhatIsWrittenReadsBack) {
  test_support::TempDir folder;
  IniFile file(folder.path() / "setting.ini");
  for (const WapGatewaySetting& setting :
       {WapGatewaySetting{true, "127.0.0.1:9201", false}, WapGatewaySetting{false, "127.0.0.1:9201", true},
        WapGatewaySetting{true, "[::1]", true}}) {
    write_wap_gateway_setting(file, setting);
    EXPECT_EQ(read_wap_gateway_setting(file), setting) << setting.address;
  }
}

}  // namespace
}  // namespace lanyou::settings
