// Reading whole files and compressing test bodies with zlib. Start at Compress.
#include "tests/support/bytes.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lanyou::test_support {

// Reads a file into a string through stream iterators, and compresses text in a single deflate
// call into a buffer sized beforehand. The two functions share no state, and compress reports
// zlib's failures by throwing.
std::string read_file_bytes(const std::filesystem::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

std::string compress(std::string_view text, int window_bits) {
  z_stream stream{};
  if (deflateInit2(&stream, 6, Z_DEFLATED, window_bits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("zlib refused the window setting");
  }
  // deflateBound gives the worst-case size, so one call with Z_FINISH has room to end the stream;
  // resize then cuts the buffer to the bytes written.
  std::string out(deflateBound(&stream, text.size()) + 32, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int result = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked only after deflateEnd, so that throwing doesn't leak zlib's state.
  if (result != Z_STREAM_END) throw std::runtime_error("zlib did not finish the stream");
  return out;
}

}  // namespace lanyou::test_support
