// lanyou-wbmp: draws the one WBMP image on standard input as PNG on standard output, exit
// status 0; any other status when it cannot. The filtering proxy runs it for each WBMP, with
// limits on its time and memory, so that whatever libgd does with a hostile image ends here and
// not in the browser.
#include "platform/helper_io.h"
#include "wbmp/wbmp_header.h"
#include "wbmp/wbmp_png.h"

#include <new>
#include <string>

int main() {
  std::string input;
  if (!lanyou::platform::read_standard_input(input, lanyou::wbmp::kWbmpBodyCap)) return 2;
  try {
    const auto png = lanyou::wbmp::wbmp_to_png(input);
    if (!png) return 1;
    return lanyou::platform::write_standard_output(*png) ? 0 : 3;
  } catch (const std::bad_alloc&) {
    return 4;  // the address-space limit the proxy sets
  }
}
