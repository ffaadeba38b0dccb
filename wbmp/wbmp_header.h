// The header of a WBMP image, the phones' own picture format (image/vnd.wap.wbmp), read and
// checked without any image library: type 0 (the only type there is), a fix header of 0, the
// width and the height as multi-byte integers, then the rows, one bit a pixel, each row
// filling whole bytes. Start with read_wbmp_header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace lanyou::wbmp {

// The widest and highest an image may be to be drawn, far past any phone's screen (and within
// what libpng writes).
inline constexpr std::uint32_t kMostWbmpSide = 4096;
inline constexpr std::uint64_t kMostWbmpPixels = std::uint64_t{kMostWbmpSide} * kMostWbmpSide;
// The longest WBMP that can pass: the longest header and the rows of the largest image.
inline constexpr std::size_t kWbmpBodyCap = 16 + kMostWbmpPixels / 8;

struct WbmpHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // Bytes before the first row.
  std::size_t length = 0;
};

// The header of `bytes` when they are one whole WBMP of type 0 and fix header 0, from 1 to
// kMostWbmpSide pixels wide and high, whose length is exactly the header and
// height * ceil(width / 8) bytes of rows; nothing otherwise.
std::optional<WbmpHeader> read_wbmp_header(std::string_view bytes);

}  // namespace lanyou::wbmp
