// The uintvar and big-endian helpers, and the failing reader.
#include "wsp/wire.h"

namespace lanyou::wsp {

void append_uintvar(std::string& out, std::uint32_t value) {
  char groups[5];
  int count = 0;
  do {
    groups[count++] = static_cast<char>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<char>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

void append_u16(std::string& out, std::uint16_t value) {
  append_byte(out, value >> 8);
  append_byte(out, value);
}

void ByteReader::fail(std::string reason) {
  if (error_.empty()) error_ = std::move(reason);
}

std::uint8_t ByteReader::byte(std::string_view what) {
  if (!ok()) return 0;
  if (pos_ >= bytes_.size()) {
    fail(std::string(what) + " missing");
    return 0;
  }
  return static_cast<std::uint8_t>(bytes_[pos_++]);
}

std::optional<std::uint8_t> ByteReader::peek() const {
  if (!ok() || pos_ >= bytes_.size()) return std::nullopt;
  return static_cast<std::uint8_t>(bytes_[pos_]);
}

std::uint16_t ByteReader::u16(std::string_view what) {
  const unsigned high = byte(what);
  const unsigned low = byte(what);
  return static_cast<std::uint16_t>((high << 8) | low);
}

std::uint32_t ByteReader::uintvar(std::string_view what) {
  std::uint64_t value = 0;
  for (int i = 0; i < 5; ++i) {
    const std::uint8_t b = byte(what);
    if (!ok()) return 0;
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) {
      if (value > 0xFFFFFFFFu) break;
      return static_cast<std::uint32_t>(value);
    }
  }
  fail(std::string(what) + " is not a 32-bit uintvar");
  return 0;
}

std::string_view ByteReader::take(std::size_t n, std::string_view what) {
  if (!ok()) return {};
  if (n > bytes_.size() - pos_) {
    fail(std::string(what) + " runs past the end (" + std::to_string(n) + " bytes announced, " +
         std::to_string(bytes_.size() - pos_) + " left)");
    return {};
  }
  const std::string_view part = bytes_.substr(pos_, n);
  pos_ += n;
  return part;
}

std::string_view ByteReader::rest() {
  if (!ok()) return {};
  const std::string_view part = bytes_.substr(pos_);
  pos_ = bytes_.size();
  return part;
}

std::string_view ByteReader::text(std::string_view what) {
  if (!ok()) return {};
  const std::size_t zero = bytes_.find('\0', pos_);
  if (zero == std::string_view::npos) {
    fail(std::string(what) + " has no terminating zero");
    return {};
  }
  const std::string_view part = bytes_.substr(pos_, zero - pos_);
  pos_ = zero + 1;
  return part;
}

}  // namespace lanyou::wsp
