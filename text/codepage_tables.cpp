// Builds the GBK tables by asking glibc iconv about every single byte, every byte pair and
// every code point of the Basic Multilingual Plane, so the tables agree with iconv byte for
// byte. Start with the GbkTables constructor.
#include "text/codepage_tables.h"

#include <iconv.h>

#include <memory>
#include <stdexcept>
#include <string>

namespace lanyou::text {
namespace {

struct IconvCloser {
  void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

IconvHandle open_iconv(const char* to, const char* from) {
  iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  return IconvHandle(handle);
}

// Converts one whole character; returns how many output bytes it gave, or 0 when iconv refused
// it or did not use all of the input.
std::size_t convert_one(const IconvHandle& handle, const char* input, std::size_t size, char* output,
                        std::size_t room) {
  iconv(static_cast<iconv_t>(handle.get()), nullptr, nullptr, nullptr, nullptr);
  char* in_ptr = const_cast<char*>(input);
  char* out_ptr = output;
  std::size_t in_left = size;
  std::size_t out_left = room;
  if (iconv(static_cast<iconv_t>(handle.get()), &in_ptr, &in_left, &out_ptr, &out_left) ==
      static_cast<std::size_t>(-1)) {
    return 0;
  }
  return in_left == 0 ? room - out_left : 0;
}

// The code point of a GBK character, or 0 when iconv refuses it.
char16_t decode_gbk(const IconvHandle& to_ucs2, const char* bytes, std::size_t size) {
  unsigned char out[4];
  if (convert_one(to_ucs2, bytes, size, reinterpret_cast<char*>(out), sizeof out) != 2) return 0;
  return static_cast<char16_t>(out[0] << 8 | out[1]);
}

}  // namespace

GbkTables::GbkTables() : pair(128 * 256, 0), encode(0x10000, 0) {
  const IconvHandle to_ucs2 = open_iconv("UCS-2BE", "GBK");
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    const char text[1] = {static_cast<char>(byte)};
    single[byte - 0x80] = decode_gbk(to_ucs2, text, 1);
  }
  for (unsigned lead = 0x81; lead <= 0xFE; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFF; ++trail) {
      const char text[2] = {static_cast<char>(lead), static_cast<char>(trail)};
      pair[(lead - 0x80) * 256 + trail] = decode_gbk(to_ucs2, text, 2);
    }
  }

  const IconvHandle from_ucs2 = open_iconv("GBK", "UCS-2BE");
  for (unsigned code_point = 0x80; code_point <= 0xFFFF; ++code_point) {
    if (code_point >= 0xD800 && code_point <= 0xDFFF) continue;  // surrogates are no characters
    const char text[2] = {static_cast<char>(code_point >> 8), static_cast<char>(code_point & 0xFF)};
    unsigned char out[4];
    const std::size_t length = convert_one(from_ucs2, text, 2, reinterpret_cast<char*>(out), sizeof out);
    if (length == 1) encode[code_point] = out[0];
    if (length == 2) encode[code_point] = static_cast<std::uint16_t>(out[0] << 8 | out[1]);
  }
}

const GbkTables& GbkTables::get() {
  static const GbkTables tables;
  return tables;
}

}  // namespace lanyou::text
