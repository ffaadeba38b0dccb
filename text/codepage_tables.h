// The GBK code page as two lookup tables, read once from glibc iconv, so that converting a text
// costs one table look-up per character whatever the bytes. Start with GbkTables::get.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace lanyou::text {

// Immutable after construction, so every thread may read the one shared instance.
struct GbkTables {
  // The shared instance, built on first use (a few milliseconds, once per process).
  static const GbkTables& get();

  // The code point of a single byte 0x80..0xFF, or 0 when that byte is not a character of its own.
  std::array<char16_t, 128> single{};
  // The code point of the pair (lead, trail), lead 0x81..0xFE: index (lead - 0x80) * 256 + trail.
  // 0 when the pair is not a GBK character.
  std::vector<char16_t> pair;
  // The GBK bytes of each code point of the Basic Multilingual Plane: 0 when GBK lacks it, a
  // value below 0x100 for a single byte, else lead * 256 + trail.
  std::vector<std::uint16_t> encode;

  GbkTables();
};

}  // namespace lanyou::text
