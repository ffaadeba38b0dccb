// WBMP images written by hand for tests, and PNG images read back, both as rows of text: '#' a
// black pixel, '.' a white one. Start with wbmp_image.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::test_support {

// The WBMP (type 0) of `rows`, all of one width: a black pixel is a 0 bit, a white one a 1 bit,
// each row padded with 0 bits to whole bytes.
std::string wbmp_image(const std::vector<std::string>& rows);

// The bytes of a WBMP header of type 0 for the given size, without rows.
std::string wbmp_header(std::uint32_t width, std::uint32_t height);

// The pixels of the PNG `png`, read with libgd, each dark one '#' and each light one '.'; empty
// when it is no PNG libgd reads.
std::vector<std::string> png_rows(std::string_view png);

}  // namespace lanyou::test_support
