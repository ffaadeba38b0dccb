// Reading a WBMP header by hand, so that only whole images of a sensible size ever reach libgd.
// Start with read_wbmp_header.
#include "wbmp/wbmp_header.h"

namespace lanyou::wbmp {
namespace {

// A multi-byte integer: 7 bits a byte, most significant first, the top bit set on every byte
// but the last. Four bytes (28 bits) are more than any side needs; a longer one is refused.
std::optional<std::uint32_t> read_multi_byte(std::string_view bytes, std::size_t& at) {
  std::uint32_t value = 0;
  for (int count = 0; count < 4 && at < bytes.size(); ++count) {
    const auto byte = static_cast<unsigned char>(bytes[at++]);
    value = (value << 7) | (byte & 0x7Fu);
    if ((byte & 0x80u) == 0) return value;
  }
  return std::nullopt;
}

}  // namespace

std::optional<WbmpHeader> read_wbmp_header(std::string_view bytes) {
  // Type 0 and fix header 0 are single zero bytes.
  if (bytes.size() < 4 || bytes[0] != '\0' || bytes[1] != '\0') return std::nullopt;
  std::size_t at = 2;
  const auto width = read_multi_byte(bytes, at);
  if (!width) return std::nullopt;
  const auto height = read_multi_byte(bytes, at);
  if (!height || *width == 0 || *height == 0) return std::nullopt;
  if (*width > kMostWbmpSide || *height > kMostWbmpSide) return std::nullopt;
  const std::uint64_t rows = std::uint64_t{*height} * ((std::uint64_t{*width} + 7) / 8);
  if (bytes.size() - at != rows) return std::nullopt;
  return WbmpHeader{*width, *height, at};
}

}  // namespace lanyou::wbmp
