// The WAP gateway setting as the settings file keeps it: whether it is used, the address and the
// mode, in the keys UseWapGateway, WapGateway and WapGatewayMode of section "setting". Start
// with read_wap_gateway_setting.
#pragma once

#include "settings/ini_file.h"

#include <string>

namespace lanyou::settings {

struct WapGatewaySetting {
  // Off by default; an address in the file turns it on unless UseWapGateway=0 says otherwise, so
  // the address stays known while the setting is off.
  bool on = false;
  std::string address;          // "host" or "host:port", as the user wrote it
  bool connectionless = false;  // WapGatewayMode=connectionless; "session" (the default) otherwise

  bool operator==(const WapGatewaySetting&) const = default;
};

WapGatewaySetting read_wap_gateway_setting(const IniFile& file);
// Writes the three keys in one operation. Throws as IniFile::write_keys does.
void write_wap_gateway_setting(IniFile& file, const WapGatewaySetting& setting);

}  // namespace lanyou::settings
