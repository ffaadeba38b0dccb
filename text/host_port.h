// Host and port as one text, "host:port", parsed in one place for every program that reads an
// address from a setting or a command line. Start at split_host_port.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::text {

// A host and a port; the host has no brackets, also for IPv6 literals.
struct HostPort {
  std::string host;
  std::uint16_t port = 0;

  std::string text() const { return host + ":" + std::to_string(port); }
  bool operator==(const HostPort&) const = default;
};

// A decimal port number from 0 to 65535, with nothing before or after it.
std::optional<std::uint16_t> parse_port(std::string_view digits);

// "host:port" (or "[v6]:port"), split into host and port (which may be 0); nothing when the text
// is not of that form. The host is taken as it stands.
std::optional<HostPort> split_host_port(std::string_view text);

// The host of an absolute address ("http://user@Wap.Example:8080/x" gives "Wap.Example", without
// brackets for IPv6 literals), as it stands; empty when the address has no "//" authority.
std::string_view url_host(std::string_view url);

}  // namespace lanyou::text
