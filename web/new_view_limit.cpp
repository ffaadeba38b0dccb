// The sliding second of new views. Start with allow.
#include "web/new_view_limit.h"

namespace lanyou::web {

bool NewViewLimit::allow(Clock::time_point now) {
  while (!recent_.empty() && now - recent_.front() >= std::chrono::seconds(1)) recent_.pop_front();
  if (recent_.size() >= kMostPerSecond) return false;
  recent_.push_back(now);
  return true;
}

}  // namespace lanyou::web
