// Reading and checking the companion's environment. Start reading at load_companion_config.
#include "companion/companion_config.h"

#include <boost/asio/ip/address.hpp>

#include <charconv>
#include <stdexcept>

#include "text/host_port.h"
#include "settings/env_or.h"

namespace lanyou::companion {
namespace {

// Zero is accepted; a minus sign parses but is then refused as negative.
std::optional<std::int64_t> parse_seconds(std::string_view text) {
  std::int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that is no digit, so the end test is what refuses
  // "30s": it would otherwise pass as 30. Empty text, a leading space or "+", and a number too
  // large for 64 bits come back as an error.
  if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
  return value;
}

std::int64_t seconds_from_env(const char* name, std::int64_t fallback) {
  const std::string text = settings::env_or(name, "");
  // Tested before parsing, since parse_seconds refuses empty text and the caller would get an
  // exception instead of the fallback.
  if (text.empty()) return fallback;
  auto value = parse_seconds(text);
  if (!value)
    throw std::invalid_argument(std::string(name) + " must be a whole number of seconds, not \"" + text + "\"");
  return *value;
}

}  // namespace

std::optional<std::pair<std::string, std::uint16_t>> parse_loopback_endpoint(std::string_view text) {
  const auto endpoint = text::split_host_port(text);
  if (!endpoint) return std::nullopt;
  boost::system::error_code ec;
  // Only literal addresses parse here, with no name lookup, so "localhost" gives nothing. Passing
  // ec turns a parse failure into a value instead of an exception.
  const auto address = boost::asio::ip::make_address(endpoint->host, ec);
  if (ec || !address.is_loopback()) return std::nullopt;
  // The host is the address written back in normal form: "0:0:0:0:0:0:0:1" becomes "::1", without
  // brackets.
  return std::make_pair(address.to_string(), endpoint->port);
}

CompanionConfig load_companion_config() {
  CompanionConfig config;
  const std::string endpoint = settings::companion_address();
  auto parsed = parse_loopback_endpoint(endpoint);
  if (!parsed) {
    throw std::invalid_argument("LANYOU_COMPANION must be a loopback address and port such as 127.0.0.1:998, not \"" +
                                endpoint + "\": the service never listens on another interface");
  }
  config.host = parsed->first;
  config.port = parsed->second;
  // The fallback is the member's own initial value, so the defaults live only in CompanionConfig.
  config.grace = std::chrono::seconds(seconds_from_env("LANYOU_COMPANION_GRACE_SECONDS", config.grace.count()));
  config.max_age_seconds = seconds_from_env("LANYOU_HEARTBEAT_MAX_AGE_SECONDS", config.max_age_seconds);
  return config;
}

}  // namespace lanyou::companion
