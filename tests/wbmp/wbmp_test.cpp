// Tests of the WBMP header check and of wbmp_to_png, on images written bit by bit.
// Start with ChecksTheHeaderAndTheLength.
#include "wbmp/wbmp_header.h"
#include "wbmp/wbmp_png.h"

#include "tests/support/wbmp_images.h"

#include <gtest/gtest.h>

namespace lanyou::wbmp {
namespace {

using test_support::png_rows;
using test_support::wbmp_header;
using test_support::wbmp_image;

// Nine pixels wide, so each row takes two bytes with seven bits of padding.
const std::vector<std::string> kPattern = {
    "#........",
    ".#......#",
    "..#....##",
};

// The pattern's file is ten bytes: a four-byte header, then three rows of two bytes. The length
// must match exactly, so one byte less or more is refused.
TEST(WbmpHeaderTest, ChecksTheHeaderAndTheLength) {
  const std::string good = wbmp_image(kPattern);
  struct Case {
    std::string name;
    std::string bytes;
    bool passes;
  };
  // Byte 0 holds the type and byte 1 the fixed header; each copy changes just one of them and
  // leaves the rest valid.
  std::string other_type = good;
  other_type[0] = '\x01';
  std::string extension_header = good;
  extension_header[1] = '\x80';
  // The oversized cases carry row data of the right length, so only their dimensions can fail
  // them: 4097 pixels need 513 bytes a row. The image 2^24 wide and one high has as many pixels as
  // the accepted 4096 by 4096, so its width alone rules it out. Strings with zero bytes give their
  // length, or they would end at the first zero.
  const std::vector<Case> cases = {
      {"the pattern", good, true},
      {"one row byte short", good.substr(0, good.size() - 1), false},
      {"one byte too many", good + '\xFF', false},
      {"type 1", other_type, false},
      {"an extension header", extension_header, false},
      {"no rows at all", wbmp_header(9, 3), false},
      {"zero wide", wbmp_header(0, 3), false},
      {"zero high", wbmp_header(9, 0), false},
      {"wider than the cap", wbmp_header(4097, 4096) + std::string(4096 * 513, '\xFF'), false},
      {"one row wider than libpng writes", wbmp_header(1u << 24, 1) + std::string(1u << 21, '\xFF'), false},
      {"the most pixels", wbmp_header(4096, 4096) + std::string(4096 * 512, '\xFF'), true},
      {"a side in five bytes", std::string("\0\0\x81\x80\x80\x80\x01\x01", 8) + '\xFF', false},
      {"the header cut in a side", std::string("\0\0\x81", 3), false},
  };
  for (const auto& item : cases) {
    EXPECT_EQ(read_wbmp_header(item.bytes).has_value(), item.passes) << item.name;
  }
  const auto header = read_wbmp_header(good);
  ASSERT_TRUE(header);
  EXPECT_EQ(header->width, 9u);
  EXPECT_EQ(header->height, 3u);
  // The length is that of the header alone, and so the offset of the first row.
  EXPECT_EQ(header->length, 4u);
}

// Width 9 puts the last pixel of each row in a second byte, so a mistake in bit order or row
// stride would show in the compared rows.
TEST(WbmpPngTest, DrawsEveryPixel) {
  const auto png = wbmp_to_png(wbmp_image(kPattern));
  ASSERT_TRUE(png);
  EXPECT_EQ(png_rows(*png), kPattern);
}

// A refusal is an empty result. "GIF89a" fails at once, as its first byte is not type 0.
TEST(WbmpPngTest, RefusesWhatTheHeaderCheckRefuses) {
  const std::string good = wbmp_image(kPattern);
  EXPECT_FALSE(wbmp_to_png(good.substr(0, good.size() - 1)));
  EXPECT_FALSE(wbmp_to_png(""));
  EXPECT_FALSE(wbmp_to_png("GIF89a"));
}

}  // namespace
}  // namespace lanyou::wbmp
