// The shared budget of buffered response memory. Start with BufferBudget::take.
#include "proxy/proxy_buffer_budget.h"

#include <malloc.h>

namespace lanyou::proxy {
namespace {

// Bursts smaller than this leave the allocator alone: trimming costs more than it returns.
constexpr std::size_t kTrimAfter = 8u << 20;
// Allocations of this size or more get a mapping of their own.
constexpr int kOwnMappingFrom = 1 << 20;

}  // namespace

BufferBudget::BufferBudget(std::size_t cap) : cap_(cap) {
  // Buffered pages, their decoded text and their converted pages are large, and they are freed
  // on whichever thread lets go of them last, often after the budget was given back. In a
  // mapping of their own they go back to the system the moment they are freed. Left to itself,
  // glibc raises this threshold after the first large free and serves later pages from its
  // heaps, where a burst of them stays resident long after it is over.
  ::mallopt(M_MMAP_THRESHOLD, kOwnMappingFrom);
}

bool BufferBudget::Hold::grow(std::size_t bytes) {
  if (!budget_.take(bytes)) return false;
  held_ += bytes;
  return true;
}

bool BufferBudget::take(std::size_t bytes) {
  std::size_t used = used_.load();
  do {
    if (bytes > cap_ || used > cap_ - bytes) return false;
  } while (!used_.compare_exchange_weak(used, used + bytes));
  std::size_t peak = peak_since_trim_.load();
  while (used + bytes > peak && !peak_since_trim_.compare_exchange_weak(peak, used + bytes)) {
  }
  return true;
}

void BufferBudget::give_back(std::size_t bytes) {
  if (bytes == 0) return;
  // Large buffers freed in a burst stay with the allocator unless asked for; the last holder
  // of a burst asks, so an idle proxy is small again.
  if (used_.fetch_sub(bytes) == bytes && peak_since_trim_.exchange(0) >= kTrimAfter) ::malloc_trim(0);
}

}  // namespace lanyou::proxy
