// The push inbox: Service Indication and Service Loading messages kept as a phone kept them,
// unread first, then by the urgency of their action, then newest first; an SI replaces the one
// of the same si-id unless it is older, expires at its si-expires, and an SI whose action is
// "delete" removes the one it names. Bounded in size and in messages per sender a minute. Pure:
// the caller says what time it is. Start with PushInbox::add.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace lanyou::wsp {

enum class PushKind { service_indication, service_loading };

// SI actions, then SL actions.
enum class PushAction {
  signal_none,
  signal_low,
  signal_medium,
  signal_high,
  delete_,
  execute_low,
  execute_high,
  cache
};

struct PushMessage {
  PushKind kind = PushKind::service_indication;
  PushAction action = PushAction::signal_medium;
  std::string href;
  std::string si_id;  // an SI's id; its href when it gave none
  std::string text;   // an SI's words for the user
  // Seconds since 1970 (UTC); none when the message gave none.
  std::optional<std::int64_t> created;
  std::optional<std::int64_t> expires;
};

struct InboxEntry {
  std::uint64_t id = 0;  // this inbox's number for it, never reused
  PushMessage message;
  std::string sender;  // "address:port" it came from
  std::int64_t received = 0;
  bool read = false;
};

struct InboxBounds {
  std::size_t max_entries = 100;
  std::size_t max_per_sender_per_minute = 20;
};

// What became of one message.
enum class PushOutcome { stored, replaced, deleted, older_ignored, expired, rate_limited };
const char* describe(PushOutcome outcome);

class PushInbox {
 public:
  explicit PushInbox(InboxBounds bounds = {}) : bounds_(bounds) {}

  // Takes a message from `sender` arriving at `now`. A full inbox lets its last entry go.
  PushOutcome add(PushMessage message, const std::string& sender, std::int64_t now);
  // Lets every message whose si-expires is past go.
  void expire(std::int64_t now);
  // True when the entry was there.
  bool mark_read(std::uint64_t id);
  // The number given to the message added last; 0 before any.
  std::uint64_t last_id() const { return next_id_ - 1; }
  // Every entry in the order the inbox shows them.
  std::vector<InboxEntry> entries() const;

 private:
  bool over_rate(const std::string& sender, std::int64_t now);

  InboxBounds bounds_;
  std::vector<InboxEntry> entries_;
  std::uint64_t next_id_ = 1;
  std::map<std::string, std::deque<std::int64_t>> arrivals_;  // per sender, within the last minute
};

}  // namespace lanyou::wsp
