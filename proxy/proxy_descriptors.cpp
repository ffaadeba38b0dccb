// Descriptor limits and shortages of the proxy. Start with out_of_descriptors.
#include "proxy/proxy_descriptors.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace lanyou::proxy {

void raise_descriptor_limit() {
  rlimit limit{};
  // When the limit can't be read or already equals the hard one, nothing is changed. A failing
  // setrlimit is ignored too, so the process then goes on with the limit it had.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= limit.rlim_max) return;
  limit.rlim_cur = limit.rlim_max;
  ::setrlimit(RLIMIT_NOFILE, &limit);
}

bool out_of_descriptors() {
  // Duplicating standard error asks for the lowest free descriptor without opening any file, so a
  // full descriptor table shows up as EMFILE.
  const int probe = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe >= 0) {
    ::close(probe);
    return false;
  }
  // With standard error closed the probe fails for another reason; /dev/null tells then.
  if (errno == EBADF) {
    const int null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) ::close(null);
    return null < 0 && (errno == EMFILE || errno == ENFILE);
  }
  return errno == EMFILE || errno == ENFILE;
}

void DescriptorShortage::note() {
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // The exchange gives one caller the old stamp, so threads noting the same burst don't all log.
  // Every note restamps, logged or not: with 30 s of quiet, notes at 100, 120 and 145 log once,
  // and one at 176 logs again.
  const std::int64_t last = last_seen_.exchange(now);
  if ((last < 0 || now - last >= quiet_.count()) && log_) {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    log_("out of file descriptors (limit " + std::to_string(limit.rlim_cur) +
         "): clients are answered 503 until some close");
  }
}

}  // namespace lanyou::proxy
