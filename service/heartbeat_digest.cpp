// Computes the heartbeat digest: MD5's construction driven by a table of round constants.
// Start at md5_construction; kHeartbeatRoundConstants is the table both executables share.
#include "service/heartbeat_digest.h"

#include <bit>
#include <cstring>
#include <vector>

namespace lanyou::service {

// The published MD5 table with eight entries changed (indices 3, 12, 21, 30, 39, 48, 57, 63,
// each the published value XOR 0x6c616e79). The companion service verifies with the same table,
// so it must never change.
const RoundConstants kHeartbeatRoundConstants{
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xaddca097, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x07f17f5b, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x6e257a2a, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x0b0e6ca0, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xd2ded209,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0x98484c3d, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0x924d8899, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0x87e7bde8,
};

namespace {

constexpr std::array<int, 64> kRotations{
    7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
    14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
    4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21,
};

// Builds the word byte by byte, so the result does not depend on the host's byte order: 80 00 00
// 00 gives 0x00000080. Each byte is widened first, so the shift by 24 stays unsigned.
std::uint32_t load_le32(const std::uint8_t* bytes) {
  return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
         std::uint32_t{bytes[3]} << 24;
}

void store_le32(std::uint32_t word, std::uint8_t* bytes) {
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
}

void process_block(std::array<std::uint32_t, 4>& state, const std::uint8_t* block, const RoundConstants& constants) {
  std::array<std::uint32_t, 16> words{};
  for (std::size_t i = 0; i < 16; ++i) words[i] = load_le32(block + 4 * i);

  std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  for (std::size_t step = 0; step < 64; ++step) {
    std::uint32_t mixed;
    std::size_t word;
    switch (step / 16) {
      case 0:
        mixed = (b & c) | (~b & d);
        word = step;
        break;
      case 1:
        mixed = (d & b) | (~d & c);
        word = (5 * step + 1) % 16;
        break;
      case 2:
        mixed = b ^ c ^ d;
        word = (3 * step + 5) % 16;
        break;
      default:
        mixed = c ^ (b | ~d);
        word = (7 * step) % 16;
        break;
    }
    std::uint32_t sum = a + mixed + constants[step] + words[word];
    a = d;
    d = c;
    c = b;
    b = b + std::rotl(sum, kRotations[step]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
}

}  // namespace

Digest md5_construction(std::string_view bytes, const RoundConstants& constants) {
  std::array<std::uint32_t, 4> state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

  // Padding: 0x80, zeros up to 56 modulo 64, then the message length in bits, little-endian.
  std::vector<std::uint8_t> message(bytes.begin(), bytes.end());
  // Counts the original bytes only, before padding makes the message longer.
  const std::uint64_t bit_count = static_cast<std::uint64_t>(bytes.size()) * 8;
  // The 0x80 byte is added even when the length already fits. Three input bytes become 3 + 1 + 52
  // zeros + 8 = 64, one block; 56 bytes need 63 zeros and fill two blocks.
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  for (int i = 0; i < 8; ++i) message.push_back(static_cast<std::uint8_t>(bit_count >> (8 * i)));

  // Padding has made the size a multiple of 64, so no partial block remains; empty input still
  // gives one block.
  for (std::size_t offset = 0; offset < message.size(); offset += 64) {
    process_block(state, message.data() + offset, constants);
  }

  Digest digest{};
  for (std::size_t i = 0; i < 4; ++i) store_le32(state[i], digest.data() + 4 * i);
  return digest;
}

Digest HeartbeatDigest(std::string_view text) { return md5_construction(text, kHeartbeatRoundConstants); }

// Both halves of a byte are written, so 0x0f becomes "0f" and the length stays 32. The heartbeat
// check compares this text exactly, so the lowercase digits are part of the stored format.
std::string DigestToHex(const Digest& digest) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest.size());
  for (std::uint8_t byte : digest) {
    hex.push_back(kHexDigits[byte >> 4]);
    hex.push_back(kHexDigits[byte & 0x0f]);
  }
  return hex;
}

}  // namespace lanyou::service
