// How often pages may open new views: a few within any second, so that even pages that open
// windows in answer to every click cannot flood the window with tabs. Start with allow.
#pragma once

#include <chrono>
#include <cstddef>
#include <deque>

namespace lanyou::web {

class NewViewLimit {
 public:
  using Clock = std::chrono::steady_clock;
  // New views allowed within any one second.
  static constexpr std::size_t kMostPerSecond = 3;

  // True, counting the view, when one more may open at `now` (times never go back).
  bool allow(Clock::time_point now);

 private:
  // The times of the views allowed within the last second.
  std::deque<Clock::time_point> recent_;
};

}  // namespace lanyou::web
