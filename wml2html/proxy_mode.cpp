// wml2html --proxy: parses the listen address, starts the filtering proxy, and waits for a
// signal to stop it. Start with run_proxy_mode.
#include "wml2html/proxy_mode.h"

#include "filter/filter_proxy.h"
#include "proxy/proxy_access.h"
#include "text/ascii_text.h"
#include "text/host_port.h"
#include "wml2html/main_css.h"

#include <signal.h>

#include <boost/asio/ip/address.hpp>
#include <boost/system/system_error.hpp>

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <iostream>
#include <mutex>

namespace lanyou::wml2html {
std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  // A port alone listens on loopback; port 0 lets the system choose.
  const bool port_only = text.find(':') == std::string_view::npos;
  return text::split_host_port(port_only ? "127.0.0.1:" + std::string(text) : std::string(text));
}

namespace {

// The comma-separated items of every entry, blanks around them dropped.
std::vector<std::string> list_items(const std::vector<std::string>& entries) {
  std::vector<std::string> items;
  for (std::string_view entry : entries) {
    while (true) {
      const std::size_t comma = entry.find(',');
      const std::string_view item = text::trim_spaces_and_tabs(entry.substr(0, comma));
      if (!item.empty()) items.emplace_back(item);
      if (comma == std::string_view::npos) break;
      entry.remove_prefix(comma + 1);
    }
  }
  return items;
}

// Only a literal address can count as loopback. A host name, even localhost, does not parse and
// gives false, so listening on one requires --allow-from.
bool is_loopback_address(const std::string& host) {
  boost::system::error_code ec;
  const auto address = boost::asio::ip::make_address(host, ec);
  return !ec && proxy::plain_address(address).is_loopback();
}

}  // namespace

// Builds the rules from the raw option strings. On the first bad item it prints the reason and
// returns nothing, so the caller only has to pass on the exit status.
std::optional<proxy::AccessRules> access_rules_for(const ListenAddress& listen, const ProxyModeSettings& settings) {
  proxy::AccessRules rules;
  rules.shield_own_host = true;
  for (const std::string& item : list_items(settings.allow_from)) {
    const auto network = proxy::parse_network(item);
    if (!network) {
      std::cerr << "wml2html: --allow-from needs a network such as 192.168.1.0/24, not " << item << "\n";
      return std::nullopt;
    }
    rules.clients.push_back(*network);
  }
  // This tests the parsed networks, not the raw option, so an --allow-from holding only commas or
  // blanks counts as not given.
  if (rules.clients.empty() && !is_loopback_address(listen.host)) {
    std::cerr << "wml2html: listening on " << listen.host
              << " lets other machines reach the proxy, and an open proxy lets anyone send traffic in your "
                 "name: say whose machines may use it with --allow-from CIDR (such as 192.168.1.0/24)\n";
    return std::nullopt;
  }
  rules.connect_ports = {443};
  for (const std::string& item : list_items(settings.connect_ports)) {
    unsigned port = 0;
    const auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), port);
    // The whole item must be a number: "80x" stops at the x and is refused, and so is a value too
    // large for unsigned. 70000 does parse, and the range test catches it, which keeps the
    // narrowing to 16 bits below lossless.
    if (error != std::errc() || end != item.data() + item.size() || port == 0 || port > 65535) {
      std::cerr << "wml2html: --connect-ports needs ports from 1 to 65535, not " << item << "\n";
      return std::nullopt;
    }
    // Port 443 is already in the list, so naming it again, or repeating another port, adds
    // nothing.
    if (std::find(rules.connect_ports.begin(), rules.connect_ports.end(), port) == rules.connect_ports.end()) {
      rules.connect_ports.push_back(static_cast<std::uint16_t>(port));
    }
  }
  return rules;
}

int run_proxy_mode(const ProxyModeSettings& settings) {
  const std::string_view listen = settings.listen;
  const auto where = parse_listen_address(listen);
  if (!where) {
    std::cerr << "wml2html: --proxy needs [ADDR:]PORT, not " << listen << "\n";
    return 2;
  }
  auto access = access_rules_for(*where, settings);
  if (!access) return 2;

  // The signals that end the proxy are blocked before any thread starts, so every thread
  // inherits the block and sigwait below is the one place that receives them.
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGINT);
  sigaddset(&stop_signals, SIGTERM);
  // A signal that arrives while the proxy is still starting stays pending, and sigwait then takes
  // it at once.
  pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

  // Stays empty when no gateway was named, an empty string meaning none. It is kept after being
  // copied into the options because the startup line below reads it again.
  std::optional<filter::WapGateway> gateway;
  if (!settings.gateway.empty()) {
    gateway = filter::parse_wap_gateway(settings.gateway, settings.connectionless);
    if (!gateway) {
      std::cerr << "wml2html: --gateway needs HOST[:PORT], not " << settings.gateway << "\n";
      return 2;
    }
  }

  // The log function owns a share of the mutex, so the mutex lives as long as any copy of that
  // function. The lock keeps lines logged from different threads from mixing.
  auto log_mutex = std::make_shared<std::mutex>();
  filter::FilterProxyOptions options;
  options.wap_gateway = gateway;
  options.address = where->host;
  options.port = where->port;
  // The proxy serves the runtime's scripts itself, and by default the style sheet too, under a
  // name only it can answer for.
  options.exe_path_url = settings.style_base.empty() ? std::string(filter::kOwnResourceBase) : settings.style_base;
  options.access = std::move(*access);
  options.runtime_script_base = filter::kOwnResourceBase;
  options.own_resources = filter::own_runtime_scripts();
  // The style sheet is added even when a style base was given; that setting changes only where the
  // pages' links point.
  options.own_resources.push_back({"style/main.css", "text/css; charset=utf-8", std::string(kMainStyleSheet), ""});
  options.log = [log_mutex](std::string_view line) {
    std::lock_guard lock(*log_mutex);
    std::cerr << "wml2html: " << line << "\n";
  };
  filter::FilterProxy proxy(std::move(options));
  try {
    // A failure to listen, such as a port already in use, is reported with status 1, while the
    // mistakes in the arguments above give 2.
    proxy.start();
  } catch (const boost::system::system_error& error) {
    std::cerr << "wml2html: cannot listen on " << listen << ": " << error.code().message() << "\n";
    return 1;
  }
  // Asks the proxy for its port instead of repeating the requested one, which may have been 0.
  std::cerr << "wml2html: filtering proxy listening on " << where->host << ":" << proxy.port();
  if (gateway) {
    std::cerr << ", fetching through the WAP gateway " << filter::wap_gateway_address(*gateway) << " ("
              << filter::wap_gateway_mode_name(gateway->connectionless) << ")";
  }
  std::cerr << "\n";

  int received = 0;
  // The main thread sleeps here for as long as the proxy runs. Either signal leads to the same
  // orderly stop, so which one arrived is not looked at.
  sigwait(&stop_signals, &received);
  proxy.stop();
  return 0;
}

}  // namespace lanyou::wml2html
