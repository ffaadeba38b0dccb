// What the proxy does when the process runs out of file descriptors: raise the limit at start,
// tell a short answer from a connect failure, and report each shortage once. Start with
// DescriptorShortage.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

#include "proxy/proxy_options.h"

namespace lanyou::proxy {

// Raises the soft limit on open descriptors to the hard limit; a proxy with a thousand clients
// needs two descriptors for each.
void raise_descriptor_limit();

// True when the process cannot take one more descriptor right now.
bool out_of_descriptors();

// Reports a shortage of descriptors once per burst: the first time, and again only after the
// proxy has gone a quiet period without one. Safe to use from every io thread.
class DescriptorShortage {
 public:
  explicit DescriptorShortage(const ProxyLog& log, std::chrono::seconds quiet = std::chrono::seconds(30))
      : log_(log), quiet_(quiet) {}

  // Notes one client refused for want of a descriptor.
  void note();

 private:
  const ProxyLog& log_;
  const std::chrono::seconds quiet_;
  std::atomic<std::int64_t> last_seen_{-1};  // steady-clock seconds of the last shortage
};

}  // namespace lanyou::proxy
