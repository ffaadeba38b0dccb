// wml2html's proxy mode: the browser's filtering proxy on its own, so that any web browser can
// browse WAP sites through it. Start with run_proxy_mode.
#pragma once

#include "proxy/proxy_options.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::wml2html {

// Where the proxy listens: an address (host) and a port, 0 for one the system chooses.
using ListenAddress = proxy::ProxyAddress;

// "[ADDR:]PORT" (ADDR may be "[v6]"); the address defaults to 127.0.0.1. Nothing when malformed.
std::optional<ListenAddress> parse_listen_address(std::string_view text);

// Runs the filtering proxy on listen until SIGINT or SIGTERM. style_base is the prefix of
// style/main.css in converted pages; empty means the style sheet that the proxy
// itself serves at filter::kOwnResourceBase.
// Returns the process's exit status.
int run_proxy_mode(std::string_view listen, std::string style_base);

}  // namespace lanyou::wml2html
