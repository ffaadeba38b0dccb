// Parsing of "host:port" texts and of port numbers. Start at split_host_port.
#include "text/host_port.h"

#include <charconv>

namespace lanyou::text {

std::optional<std::uint16_t> parse_port(std::string_view digits) {
  unsigned port = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  // from_chars accepts no sign or leading space, and the end check catches trailing characters:
  // "80x" and "65536" fail, "0080" gives 80.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || port > 65535) {
    return std::nullopt;
  }
  return static_cast<std::uint16_t>(port);
}

std::optional<HostPort> split_host_port(std::string_view text) {
  // Splitting at the last colon keeps an IPv6 host whole: "::1:80" gives "::1" and 80.
  const auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string_view host = text.substr(0, colon);
  const std::string_view port_text = text.substr(colon + 1);
  // Brackets go only as a pair; "[]:80" leaves an empty host, refused below.
  if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
  const auto port = parse_port(port_text);
  if (host.empty() || !port) return std::nullopt;
  return HostPort{std::string(host), *port};
}

std::string_view url_host(std::string_view url) {
  const auto slashes = url.find("//");
  const auto scheme_end = url.find(':');
  if (slashes == std::string_view::npos || scheme_end == std::string_view::npos || slashes != scheme_end + 1) return {};
  std::string_view authority = url.substr(slashes + 2);
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (const auto at = authority.rfind('@'); at != std::string_view::npos) authority = authority.substr(at + 1);
  if (authority.starts_with('[')) {
    const auto close = authority.find(']');
    return close == std::string_view::npos ? std::string_view{} : authority.substr(1, close - 1);
  }
  return authority.substr(0, authority.find(':'));
}

}  // namespace lanyou::text
