// Code-page conversions for the working code page GBK, built on glibc iconv with our own
// UTF-8 decoder in front of it. Start with utf8_to_gbk; sanitize_utf8 is the decoder.
#include "text/codepage.h"

#include <iconv.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <stdexcept>

namespace lanyou::text {
namespace {

constexpr std::string_view kReplacementUtf8 = "\xEF\xBF\xBD";

struct IconvCloser {
  void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using IconvHandle = std::unique_ptr<void, IconvCloser>;

// A fresh conversion descriptor per call: a descriptor keeps shift state, so threads never share one.
IconvHandle open_iconv(const char* to, const char* from) {
  iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("iconv cannot convert from ") + from + " to " + to);
  }
  return IconvHandle(handle);
}

bool in_range(unsigned char byte, unsigned char low, unsigned char high) {
  return byte >= low && byte <= high;
}

// The length of the well-formed UTF-8 sequence at bytes[pos], or 0 when it is malformed; then
// `consumed` says how many bytes form its maximal malformed part (at least one).
std::size_t utf8_sequence(std::string_view bytes, std::size_t pos, std::size_t& consumed) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead < 0x80) return 1;
  if (in_range(lead, 0xC2, 0xDF)) {
    length = 2;
  } else if (in_range(lead, 0xE0, 0xEF)) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (in_range(lead, 0xF0, 0xF4)) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    consumed = 1;
    return 0;
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (pos + i >= bytes.size()) {
      consumed = i;
      return 0;
    }
    const auto byte = static_cast<unsigned char>(bytes[pos + i]);
    const bool fits = i == 1 ? in_range(byte, low, high) : in_range(byte, 0x80, 0xBF);
    if (!fits) {
      consumed = i;
      return 0;
    }
  }
  return length;
}

char32_t decode_utf8(std::string_view sequence) {
  const auto lead = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1) return lead;
  char32_t value = lead & (0x7F >> sequence.size());
  for (std::size_t i = 1; i < sequence.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(sequence[i]) & 0x3F);
  }
  return value;
}

void append_unmappable(std::string& out, char32_t code_point, Unmappable unmappable) {
  if (unmappable == Unmappable::question_mark) {
    out += '?';
    return;
  }
  char reference[16];
  std::snprintf(reference, sizeof reference, "&#x%X;", static_cast<unsigned>(code_point));
  out += reference;
}

// Runs iconv over the whole input, writing through a small buffer so the output never needs
// zero-filling; on_invalid is called at each byte iconv refuses and returns how many bytes to
// step over after writing its own replacement into the output.
template <typename OnInvalid>
std::string convert(const char* to, const char* from, std::string_view input, OnInvalid on_invalid) {
  IconvHandle handle = open_iconv(to, from);
  std::string out;
  out.reserve(input.size() + input.size() / 2 + 16);
  char buffer[16384];
  std::size_t pos = 0;
  while (pos < input.size()) {
    char* in_ptr = const_cast<char*>(input.data() + pos);
    std::size_t in_left = input.size() - pos;
    char* out_ptr = buffer;
    std::size_t out_left = sizeof buffer;
    const std::size_t result = iconv(static_cast<iconv_t>(handle.get()), &in_ptr, &in_left, &out_ptr, &out_left);
    const int error = errno;
    out.append(buffer, static_cast<std::size_t>(out_ptr - buffer));
    pos = static_cast<std::size_t>(in_ptr - input.data());
    if (result != static_cast<std::size_t>(-1) || error == E2BIG) continue;
    // EILSEQ or EINVAL: an input sequence iconv cannot take at pos.
    pos += on_invalid(out, pos);
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(bytes, pos, consumed);
    if (length == 0) return false;
    pos += length;
  }
  return true;
}

}  // namespace

void append_utf8(std::string& out, char32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

std::string sanitize_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(bytes, pos, consumed);
    if (length == 0) {
      out += kReplacementUtf8;
      pos += consumed;
    } else {
      out.append(bytes.substr(pos, length));
      pos += length;
    }
  }
  return out;
}

std::string utf8_to_gbk(std::string_view utf8, Unmappable unmappable) {
  std::string sanitized;
  if (!is_valid_utf8(utf8)) sanitized = sanitize_utf8(utf8);
  const std::string_view clean = sanitized.empty() ? utf8 : std::string_view(sanitized);
  // The input is now well formed, so iconv stops only at characters that GBK lacks.
  return convert("GBK", "UTF-8", clean, [&](std::string& out, std::size_t pos) {
    std::size_t consumed = 0;
    const std::size_t length = utf8_sequence(clean, pos, consumed);
    if (length == 0) {  // Bug: sanitize_utf8 left a malformed sequence.
      out += '?';
      return consumed;
    }
    append_unmappable(out, decode_utf8(clean.substr(pos, length)), unmappable);
    return length;
  });
}

std::string gbk_to_utf8(std::string_view gbk) {
  return convert("UTF-8", "GBK", gbk, [&](std::string& out, std::size_t pos) -> std::size_t {
    out += kReplacementUtf8;
    // Like the web's GBK decoder: a refused pair is dropped whole unless its second byte is
    // ASCII, which is then read again as a character of its own.
    const bool pair = is_gbk_lead_byte(static_cast<unsigned char>(gbk[pos])) && pos + 1 < gbk.size() &&
                      static_cast<unsigned char>(gbk[pos + 1]) >= 0x80;
    return pair ? 2 : 1;
  });
}

}  // namespace lanyou::text
