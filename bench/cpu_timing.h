// Processor-time measurement shared by the benchmarks that time calls in this process.
// Start with seconds_per_call; median summarises per-page figures.
#pragma once

#include <time.h>

#include <algorithm>
#include <functional>
#include <vector>

namespace lanyou::bench {

// The processor time this thread has used, in seconds. The machine is shared, so wall-clock
// time would count the moments other programs run.
inline double thread_seconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Seconds per call: the best of five batches, each long enough (about 20 ms) to time well.
inline double seconds_per_call(const std::function<void()>& call) {
  call();
  int per_batch = 1;
  for (;;) {
    const double start = thread_seconds();
    for (int i = 0; i < per_batch; ++i) call();
    if (thread_seconds() - start > 0.02 || per_batch >= (1 << 20)) break;
    per_batch *= 2;
  }
  double best = 1e9;
  for (int batch = 0; batch < 5; ++batch) {
    const double start = thread_seconds();
    for (int i = 0; i < per_batch; ++i) call();
    best = std::min(best, (thread_seconds() - start) / per_batch);
  }
  return best;
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace lanyou::bench
