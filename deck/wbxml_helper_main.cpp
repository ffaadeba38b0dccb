// lanyou-wbxml: decodes the one WBXML deck on standard input and writes the answer
// (deck/wbxml_reply.h) on standard output. The filtering proxy runs it for each deck, with
// limits on its time and memory, so that whatever libwbxml2 does with a hostile deck ends here
// and not in the browser.
#include "deck/wbxml_decoder.h"
#include "deck/wbxml_reply.h"

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <new>
#include <string>

namespace {

// More than the filtering proxy ever hands over (its body cap); a longer input is refused.
constexpr std::size_t kInputCap = 16u << 20;

bool read_input(std::string& input) {
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (input.size() + static_cast<std::size_t>(got) > kInputCap) return false;
    input.append(chunk, static_cast<std::size_t>(got));
  }
}

bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace

int main() {
  std::string input;
  if (!read_input(input)) return 2;
  std::string reply;
  try {
    reply = lanyou::deck::wbxml_reply(lanyou::deck::decode_wbxml(input));
  } catch (const std::bad_alloc&) {
    // The address-space limit the proxy sets: the big allocations fail, the answer is small.
    reply = lanyou::deck::wbxml_reply(lanyou::deck::WbxmlError{"the decoder ran out of memory"});
  }
  return write_all(reply) ? 0 : 3;
}
