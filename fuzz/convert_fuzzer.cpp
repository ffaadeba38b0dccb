// libFuzzer target over the whole WML converter: any bytes, any size, must convert without a
// crash, a sanitizer report or a hang. Built and run by scripts/fuzz.sh.
#include "conversion/wml_converter.h"
#include "text/ascii_text.h"
#include "text/codepage.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view document(reinterpret_cast<const char*>(data), size);
  const auto result = lanyou::conversion::ConvertWmlPage(document, "res:/");
  // A page labelled UTF-8 is always served as well-formed UTF-8, whatever bytes it arrived in.
  if (lanyou::text::equals_ignoring_ascii_case(result.PageCharset, "UTF-8") &&
      lanyou::text::sanitize_utf8(result.html) != result.html) {
    __builtin_trap();
  }
  return 0;
}
