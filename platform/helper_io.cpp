// The standard streams of a helper process, read and written whole through interrupted calls.
#include "platform/helper_io.h"

#include <unistd.h>

#include <cerrno>

namespace lanyou::platform {

bool read_standard_input(std::string& input, std::size_t cap) {
  char chunk[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    if (input.size() + static_cast<std::size_t>(got) > cap) return false;
    input.append(chunk, static_cast<std::size_t>(got));
  }
}

bool write_standard_output(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(put));
  }
  return true;
}

}  // namespace lanyou::platform
