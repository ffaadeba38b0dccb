// The inbox's rules: replacement by si-id and creation time, deletion, expiry, the order of
// display, and the two bounds.
#include "wsp/push_inbox.h"

#include <algorithm>
#include <tuple>

namespace lanyou::wsp {
namespace {

// How urgently a phone brought the message to the user's notice.
int urgency(PushAction action) {
  switch (action) {
    case PushAction::signal_high:
    case PushAction::execute_high: return 3;
    case PushAction::signal_medium: return 2;
    case PushAction::signal_low:
    case PushAction::execute_low: return 1;
    default: return 0;
  }
}

bool shows_before(const InboxEntry& a, const InboxEntry& b) {
  const auto key = [](const InboxEntry& e) {
    return std::make_tuple(!e.read, urgency(e.message.action), e.message.created.value_or(e.received), e.id);
  };
  return key(a) > key(b);
}

constexpr std::int64_t kRateWindow = 60;

}  // namespace

const char* describe(PushOutcome outcome) {
  switch (outcome) {
    case PushOutcome::stored: return "stored";
    case PushOutcome::replaced: return "replaced an earlier one";
    case PushOutcome::deleted: return "deleted the one it names";
    case PushOutcome::older_ignored: return "older than the one kept, ignored";
    case PushOutcome::expired: return "already expired";
    case PushOutcome::rate_limited: return "too many from this sender";
  }
  return "?";
}

bool PushInbox::over_rate(const std::string& sender, std::int64_t now) {
  auto& times = arrivals_[sender];
  while (!times.empty() && times.front() <= now - kRateWindow) times.pop_front();
  // Senders silent for a minute are forgotten, so the map stays as small as the recent senders.
  std::erase_if(arrivals_, [&](const auto& entry) {
    return entry.first != sender && (entry.second.empty() || entry.second.back() <= now - kRateWindow);
  });
  if (times.size() >= bounds_.max_per_sender_per_minute) return true;
  times.push_back(now);
  return false;
}

PushOutcome PushInbox::add(PushMessage message, const std::string& sender, std::int64_t now) {
  if (over_rate(sender, now)) return PushOutcome::rate_limited;
  expire(now);
  if (message.expires && *message.expires <= now) return PushOutcome::expired;
  const bool si = message.kind == PushKind::service_indication;
  if (si && message.si_id.empty()) message.si_id = message.href;

  bool replaced = false;
  if (si) {
    const auto same = std::find_if(entries_.begin(), entries_.end(), [&](const InboxEntry& e) {
      return e.message.kind == PushKind::service_indication && e.message.si_id == message.si_id;
    });
    if (same != entries_.end()) {
      // Only a message known to be no newer than the one kept is ignored.
      if (message.created && same->message.created && *message.created <= *same->message.created) {
        return PushOutcome::older_ignored;
      }
      entries_.erase(same);
      replaced = true;
    }
    if (message.action == PushAction::delete_) return PushOutcome::deleted;
  }
  entries_.push_back({next_id_++, std::move(message), sender, now, false});
  if (entries_.size() > bounds_.max_entries) {
    // The entry shown last goes: read before unread, the least urgent, the oldest.
    entries_.erase(std::max_element(entries_.begin(), entries_.end(), shows_before));
  }
  return replaced ? PushOutcome::replaced : PushOutcome::stored;
}

void PushInbox::expire(std::int64_t now) {
  std::erase_if(entries_, [now](const InboxEntry& e) { return e.message.expires && *e.message.expires <= now; });
}

bool PushInbox::mark_read(std::uint64_t id) {
  for (auto& entry : entries_) {
    if (entry.id == id) {
      entry.read = true;
      return true;
    }
  }
  return false;
}

std::vector<InboxEntry> PushInbox::entries() const {
  std::vector<InboxEntry> ordered = entries_;
  std::sort(ordered.begin(), ordered.end(), shows_before);
  return ordered;
}

}  // namespace lanyou::wsp
