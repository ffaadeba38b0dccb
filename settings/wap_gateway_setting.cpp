// Reading and writing the three keys of the WAP gateway setting together.
#include "settings/wap_gateway_setting.h"

#include "text/ascii_text.h"

namespace lanyou::settings {

WapGatewaySetting read_wap_gateway_setting(const IniFile& file) {
  // Values come back in the order the keys are listed here; the indexes below rely on it.
  const auto values = file.read_keys(kSettingSection, {"UseWapGateway", "WapGateway", "WapGatewayMode"}, "");
  WapGatewaySetting setting;
  setting.address = values[1];
  // Only the exact text "0" turns an address off; a missing UseWapGateway reads as "" and leaves
  // it on.
  setting.on = !setting.address.empty() && values[0] != "0";
  setting.connectionless = text::equals_ignoring_ascii_case(values[2], "connectionless");
  return setting;
}

void write_wap_gateway_setting(IniFile& file, const WapGatewaySetting& setting) {
  // An address holding a line break throws before the file is replaced, so none of the three keys
  // changes.
  file.write_keys(kSettingSection, {{"UseWapGateway", setting.on ? "1" : "0"},
                                    {"WapGateway", setting.address},
                                    {"WapGatewayMode", setting.connectionless ? "connectionless" : "session"}});
}

}  // namespace lanyou::settings
