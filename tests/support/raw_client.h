// A bare TCP client for tests that must send bytes no HTTP client would (malformed requests,
// hand-made CONNECT or Upgrade exchanges). Start with RawExchange.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace lanyou::test_support {

// Connects to 127.0.0.1:port, sends `bytes`, and returns everything received until the peer
// closes, the text received contains `until` (when given), or the time-out ends.
std::string RawExchange(std::uint16_t port, std::string_view bytes,
                        std::chrono::milliseconds timeout = std::chrono::seconds(5), std::string_view until = {});

// A free loopback port at the moment of the call, with nothing listening on it.
std::uint16_t UnusedPort();

}  // namespace lanyou::test_support
