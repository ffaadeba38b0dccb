// lanyou-wbxml: decodes the one WBXML deck on standard input and writes the answer
// (deck/wbxml_reply.h) on standard output. The filtering proxy runs it for each deck, with
// limits on its time and memory, so that whatever libwbxml2 does with a hostile deck ends here
// and not in the browser.
#include "deck/wbxml_decoder.h"
#include "deck/wbxml_reply.h"

#include "platform/helper_io.h"

#include <cstddef>
#include <new>
#include <string>

namespace {

// More than the filtering proxy ever hands over (its body cap); a longer input is refused.
constexpr std::size_t kInputCap = 16u << 20;

}  // namespace

int main() {
  std::string input;
  if (!lanyou::platform::read_standard_input(input, kInputCap)) return 2;
  std::string reply;
  try {
    reply = lanyou::deck::wbxml_reply(lanyou::deck::decode_wbxml(input));
  } catch (const std::bad_alloc&) {
    // The address-space limit the proxy sets: the big allocations fail, the answer is small.
    reply = lanyou::deck::wbxml_reply(lanyou::deck::WbxmlError{"the decoder ran out of memory"});
  }
  return lanyou::platform::write_standard_output(reply) ? 0 : 3;
}
