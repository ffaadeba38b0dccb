// libFuzzer target over what decodes a push: the datagrams the push listener reads (the Push
// PDU, its content type, the SI or SL document) and the inbox the messages go to. The WBXML
// helper process is not run: where a datagram carries WBXML, the next piece of the input is the
// XML text the helper gave back, so both sides of it are fuzzed. Any bytes must give a message
// or a reason, without a crash, a sanitizer report or a hang, and the inbox must keep its rules
// and bounds. Built and run by scripts/fuzz.sh.
//
// The input is cut into pieces at each 0xFE byte. A piece is one byte saying who sends and when,
// then a datagram; a datagram whose PDU says WBXML takes the following piece as its decoded text
// (an empty one, or none, is a decoder failure).
#include "wsp/push_inbox.h"
#include "wsp/push_listener.h"
#include "wsp/push_message.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace {

using namespace lanyou::wsp;

// Small bounds, so that the inputs reach them.
constexpr InboxBounds kBounds{.max_entries = 6, .max_per_sender_per_minute = 4};
constexpr std::int64_t kStart = 1'800'000'000;  // 2027-01-15
// Seconds between two datagrams: around the rate's minute, and far enough to pass expiry dates.
constexpr std::int64_t kSteps[16] = {0, 0, 0, 1, 1, 2, 7, 30, 59, 60, 61, 3600, 86400, 2592000, 31536000, 315360000};
constexpr const char* kSenders[4] = {"10.0.0.1:9200", "10.0.0.1:9201", "[::1]:2948", ""};

class Pieces {
 public:
  explicit Pieces(std::string_view bytes) : rest_(bytes), more_(!bytes.empty()) {}
  bool more() const { return more_; }
  std::string_view next() {
    const std::size_t cut = rest_.find('\xFE');
    const std::string_view piece = rest_.substr(0, cut);
    more_ = cut != std::string_view::npos;
    rest_ = more_ ? rest_.substr(cut + 1) : std::string_view{};
    return piece;
  }

 private:
  std::string_view rest_;
  bool more_;
};

void check(bool holds) {
  if (!holds) __builtin_trap();
}

// What the reader gives is a message it could show, or a reason.
void check_read(const std::variant<PushMessage, std::string>& read) {
  if (const auto* reason = std::get_if<std::string>(&read)) return check(!reason->empty());
  const PushMessage& message = std::get<PushMessage>(read);
  const bool si = message.kind == PushKind::service_indication;
  const bool si_action = message.action <= PushAction::delete_;
  check(si == si_action);
  check(si || message.si_id.empty());
  check(!message.href.empty() || (message.action == PushAction::delete_ && !message.si_id.empty()));
}

// A date the reader takes is the day and time it names: written back, it gives the same fields,
// the ones it left out zero.
void check_date(std::string_view text) {
  const auto seconds = parse_push_date(text);
  if (!seconds) return;
  if (text.back() == 'Z') text.remove_suffix(1);
  if (text.ends_with(":60")) return;  // a leap second is written as the next minute's first
  const std::time_t time = *seconds;
  std::tm fields{};
  check(gmtime_r(&time, &fields) != nullptr);
  char written[64];
  std::snprintf(written, sizeof written, "%04d-%02d-%02dT%02d:%02d:%02d", fields.tm_year + 1900, fields.tm_mon + 1,
                fields.tm_mday, fields.tm_hour, fields.tm_min, fields.tm_sec);
  const std::string_view all(written);
  constexpr std::string_view kZeros = "T00:00:00";
  check(all.size() >= text.size() && all.size() - text.size() <= kZeros.size() && all.starts_with(text) &&
        all.substr(text.size()) == kZeros.substr(kZeros.size() - (all.size() - text.size())));
}

// The inbox's rules hold after a message from `sender` at `now` had `outcome`.
void check_inbox(const PushInbox& inbox, const PushMessage& message, PushOutcome outcome, std::int64_t now) {
  const auto entries = inbox.entries();
  check(entries.size() <= kBounds.max_entries);
  std::set<std::uint64_t> ids;
  std::set<std::string> si_ids;
  for (const InboxEntry& entry : entries) {
    check(ids.insert(entry.id).second && entry.id <= inbox.last_id());
    check(!entry.message.expires || *entry.message.expires > now);
    check(entry.message.action != PushAction::delete_);
    if (entry.message.kind == PushKind::service_indication) check(si_ids.insert(entry.message.si_id).second);
  }
  const std::string& named = message.si_id.empty() ? message.href : message.si_id;
  if (outcome == PushOutcome::deleted) check(!si_ids.contains(named));
  if (outcome == PushOutcome::replaced || outcome == PushOutcome::older_ignored) {
    check(message.kind == PushKind::service_indication);
  }
  if (outcome == PushOutcome::expired) check(message.expires && *message.expires <= now);
}

class Run {
 public:
  void datagram(std::uint8_t control, std::string_view datagram, Pieces& pieces) {
    const std::int64_t step = kSteps[(control >> 2) & 0x0F];
    now_ += step;
    const std::string sender = kSenders[control & 0x03];
    // The listener drops larger datagrams unread.
    if (datagram.size() > PushListenerOptions{}.max_datagram) return;
    const PushDecoder decoder = [&pieces](std::string_view) -> std::variant<std::string, std::string> {
      const std::string_view xml = pieces.more() ? pieces.next() : std::string_view{};
      if (xml.empty()) return std::variant<std::string, std::string>(std::in_place_index<1>, "the helper failed");
      return std::variant<std::string, std::string>(std::in_place_index<0>, xml);
    };
    auto read = read_push_datagram(datagram, decoder);
    check_read(read);
    if (auto* message = std::get_if<PushMessage>(&read)) add(std::move(*message), sender);
    if (control & 0x40) inbox_.expire(now_);
    // The message shown first is read.
    if (control & 0x80) {
      const auto entries = inbox_.entries();
      if (!entries.empty()) check(inbox_.mark_read(entries.front().id));
    }
  }

 private:
  void add(PushMessage message, const std::string& sender) {
    const PushMessage kept = message;
    const PushOutcome outcome = inbox_.add(std::move(message), sender, now_);
    check(describe(outcome)[0] != '?');
    check_inbox(inbox_, kept, outcome, now_);
    // No sender has more than its share of a minute taken.
    auto& times = taken_[sender];
    while (!times.empty() && times.front() <= now_ - 60) times.pop_front();
    if (outcome != PushOutcome::rate_limited) times.push_back(now_);
    check(times.size() <= kBounds.max_per_sender_per_minute);
  }

  PushInbox inbox_{kBounds};
  std::int64_t now_ = kStart;
  std::map<std::string, std::deque<std::int64_t>> taken_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The document reader on the whole input as well, the text a sender or the helper may give.
  check_read(read_service_message(bytes));
  check_date(bytes);
  Pieces pieces(bytes);
  Run run;
  while (pieces.more()) {
    const std::string_view piece = pieces.next();
    if (piece.empty()) continue;
    check_date(piece.substr(1));
    run.datagram(static_cast<std::uint8_t>(piece[0]), piece.substr(1), pieces);
  }
  return 0;
}
