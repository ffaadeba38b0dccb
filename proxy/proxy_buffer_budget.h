// One budget for the memory that all responses being buffered whole hold together, so a burst of
// large pages cannot grow the process without bound. Start with BufferBudget::Hold.
#pragma once

#include <atomic>
#include <cstddef>

namespace lanyou::proxy {

class BufferBudget {
 public:
  // Also gives every large allocation of the process a mapping of its own (see the .cpp file).
  explicit BufferBudget(std::size_t cap);

  // What one response holds of the budget; it gives it all back when it goes.
  class Hold {
   public:
    explicit Hold(BufferBudget& budget) : budget_(budget) {}
    ~Hold() { budget_.give_back(held_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Takes `bytes` more; false, taking nothing, when the budget cannot spare them.
    bool grow(std::size_t bytes);

   private:
    BufferBudget& budget_;
    std::size_t held_ = 0;
  };

  std::size_t in_use() const { return used_; }

 private:
  bool take(std::size_t bytes);
  // When the last holder gives back after a burst, the freed memory is handed back to the system.
  void give_back(std::size_t bytes);

  const std::size_t cap_;
  std::atomic<std::size_t> used_{0};
  std::atomic<std::size_t> peak_since_trim_{0};
};

}  // namespace lanyou::proxy
