// The byte-level pieces every WAP PDU is built from: unsigned integers of variable length
// ("uintvar", seven bits a byte, the high bit saying more follow), big-endian 16-bit numbers,
// and a reader that walks a datagram and remembers the first thing that did not fit.
// Start at ByteReader.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lanyou::wsp {

// Appends value as a uintvar: at most five bytes for 32 bits.
void append_uintvar(std::string& out, std::uint32_t value);
void append_u16(std::string& out, std::uint16_t value);
inline void append_byte(std::string& out, unsigned value) { out.push_back(static_cast<char>(value & 0xFF)); }

// Reads a datagram front to back. Every read past the end, or a uintvar longer than five
// bytes, marks the reader failed with a short reason; later reads then give zeros, so a
// decoder can read a whole PDU and check ok() once.
class ByteReader {
 public:
  explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }
  bool at_end() const { return pos_ >= bytes_.size(); }
  std::size_t remaining() const { return ok() ? bytes_.size() - pos_ : 0; }

  std::uint8_t byte(std::string_view what);
  std::optional<std::uint8_t> peek() const;
  std::uint16_t u16(std::string_view what);
  std::uint32_t uintvar(std::string_view what);
  // The next n bytes; fewer present fails the reader.
  std::string_view take(std::size_t n, std::string_view what);
  // Everything not read yet.
  std::string_view rest();
  // Text up to a zero byte, which is consumed; a missing zero fails the reader.
  std::string_view text(std::string_view what);
  void fail(std::string reason);

 private:
  std::string_view bytes_;
  std::size_t pos_ = 0;
  std::string error_;
};

}  // namespace lanyou::wsp
