// The heartbeat's digest: the MD5 construction with a round-constant table of this program's own.
// Start at HeartbeatDigest; the browser and the companion service both link this one definition.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace lanyou::service {

using Digest = std::array<std::uint8_t, 16>;
using RoundConstants = std::array<std::uint32_t, 64>;

// The 64 additive round constants of the heartbeat digest. Some entries differ from the
// published MD5 table, so a standard MD5 of the same text never matches.
extern const RoundConstants kHeartbeatRoundConstants;

// MD5 as RFC 1321 defines it (state, padding, word order, round functions, message order,
// rotations), with `constants` as the table of additive round constants.
Digest md5_construction(std::string_view bytes, const RoundConstants& constants);

// The digest of the bytes of `text` with the heartbeat's table.
Digest HeartbeatDigest(std::string_view text);

// 32 lowercase hexadecimal digits, high half-byte first.
std::string DigestToHex(const Digest& digest);

}  // namespace lanyou::service
