// wml2html's proxy mode: the browser's filtering proxy on its own, so that any web browser can
// browse WAP sites through it. Start with run_proxy_mode.
#pragma once

#include "proxy/proxy_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::wml2html {

// Where the proxy listens: an address (host) and a port, 0 for one the system chooses.
using ListenAddress = proxy::ProxyAddress;

// "[ADDR:]PORT" (ADDR may be "[v6]"); the address defaults to 127.0.0.1. Nothing when malformed.
std::optional<ListenAddress> parse_listen_address(std::string_view text);

struct ProxyModeSettings {
  std::string listen;  // [ADDR:]PORT
  // The prefix of style/main.css in converted pages; empty means the style sheet that the proxy
  // itself serves at filter::kOwnResourceBase.
  std::string style_base;
  std::vector<std::string> allow_from;     // CIDRs, each entry one or a comma list
  std::vector<std::string> connect_ports;  // ports besides 443, each entry one or a comma list
  // HOST[:PORT] of a WAP gateway that plain requests are fetched through over WSP; empty: HTTP.
  std::string gateway;
  bool connectionless = false;  // with gateway: connectionless WSP instead of a session
};

// The access rules of the standalone proxy: loopback clients and those of the networks allowed,
// tunnels to 443 and the ports listed, and no client of another host led to this host's own
// addresses. Nothing, with one line on standard error, when an entry is malformed or when a
// non-loopback listen address comes without allowed networks.
std::optional<proxy::AccessRules> access_rules_for(const ListenAddress& listen, const ProxyModeSettings& settings);

// Runs the filtering proxy until SIGINT or SIGTERM. Returns the process's exit status.
int run_proxy_mode(const ProxyModeSettings& settings);

}  // namespace lanyou::wml2html
