// libFuzzer target of the WBMP path as the helper lanyou-wbmp runs it: the header check, then
// libgd's reader and PNG writer on whatever passes, in the fuzzer's own process.
#include "wbmp/wbmp_header.h"
#include "wbmp/wbmp_png.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const auto header = lanyou::wbmp::read_wbmp_header(bytes);
  const auto png = lanyou::wbmp::wbmp_to_png(bytes);
  // Every image the check lets through is one libgd can draw.
  if (header && !png) std::abort();
  if (!header && png) std::abort();
  return 0;
}
