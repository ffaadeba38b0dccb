// Bytes that tests make or read: a whole file, and text compressed with zlib in any of its three
// framings. Start at read_file_bytes and Compress.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace lanyou::test_support {

// The whole file, byte for byte; empty when it cannot be read.
std::string read_file_bytes(const std::filesystem::path& path);

// Deflates text with the given zlib window setting: 15 + 16 gives gzip, 15 zlib, -15 bare
// deflate. Throws std::runtime_error if zlib refuses.
std::string compress(std::string_view text, int window_bits);

// The text as one gzip member.
inline std::string gzip(std::string_view text) { return compress(text, 15 + 16); }

}  // namespace lanyou::test_support
