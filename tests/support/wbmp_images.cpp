// WBMP images bit by bit, PNG images read back with libgd.
#include "tests/support/wbmp_images.h"

#include <gd.h>

#include <memory>

namespace lanyou::test_support {
namespace {

// Writes seven bits per byte, highest group first, with 0x80 set on each byte but the last: 200
// becomes 0x81 0x48. A zero still yields one byte.
void append_multi_byte(std::string& out, std::uint32_t value) {
  std::string bytes(1, static_cast<char>(value & 0x7F));
  for (value >>= 7; value != 0; value >>= 7) bytes.insert(bytes.begin(), static_cast<char>(0x80 | (value & 0x7F)));
  out += bytes;
}

struct ImageRelease {
  void operator()(gdImage* image) const { gdImageDestroy(image); }
};

}  // namespace

std::string wbmp_header(std::uint32_t width, std::uint32_t height) {
  std::string out(2, '\0');
  append_multi_byte(out, width);
  append_multi_byte(out, height);
  return out;
}

std::string wbmp_image(const std::vector<std::string>& rows) {
  const std::size_t width = rows.empty() ? 0 : rows.front().size();
  std::string out = wbmp_header(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(rows.size()));
  for (const auto& row : rows) {
    for (std::size_t x = 0; x < width; x += 8) {
      unsigned byte = 0;
      for (std::size_t bit = 0; bit < 8; ++bit) {
        // The width test comes first, so padding never reads past the row and stays 0. The
        // leftmost pixel takes the highest bit: ten white pixels give 0xFF 0xC0.
        const bool white = x + bit < width && row[x + bit] == '.';
        byte |= (white ? 0x80u : 0u) >> bit;
      }
      out += static_cast<char>(byte);
    }
  }
  return out;
}

std::vector<std::string> png_rows(std::string_view png) {
  std::unique_ptr<gdImage, ImageRelease> image(
      gdImageCreateFromPngPtr(static_cast<int>(png.size()), const_cast<char*>(png.data())));
  if (!image) return {};
  std::vector<std::string> rows;
  for (int y = 0; y < gdImageSY(image.get()); ++y) {
    std::string row;
    for (int x = 0; x < gdImageSX(image.get()); ++x) {
      // This call looks up the palette when the image has one, so palette and true-colour PNGs are
      // read alike.
      const int colour = gdImageGetTrueColorPixel(image.get(), x, y);
      const int light = gdTrueColorGetRed(colour) + gdTrueColorGetGreen(colour) + gdTrueColorGetBlue(colour);
      // Light means the three channels average above 128: grey 128 sums to 384 and is '#', grey
      // 129 sums to 387 and is '.'. Transparency is not considered.
      row += light > 3 * 128 ? '.' : '#';
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace lanyou::test_support
