// One WTP class 2 transaction from the initiator's side (the phone's): send an Invoke, resend
// it while nothing comes back, answer the gateway's TID verification, collect the Result
// (reassembling a segmented one group by group), acknowledge it, and acknowledge it again when
// the gateway resends it because the acknowledgement was lost. No socket and no clock: the
// caller hands in datagrams and timer expiries and sends what comes back; see WtpInitiator.
#pragma once

#include "wsp/wtp_pdu.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::wsp {

// Transaction identifiers of one client: 15 bits counting up, wrapping from 0x7FFF to 0. The
// first Invoke after a wrap carries the TIDnew flag, so that the gateway, which remembers the
// last TID it saw from this client, verifies the TID instead of taking it for an old one.
class TidSequence {
 public:
  explicit TidSequence(std::uint16_t first) : next_(first & 0x7FFF) {}
  struct Tid {
    std::uint16_t value;
    bool tid_new;
  };
  Tid next();

 private:
  std::uint16_t next_;
  bool wrapped_ = false;
};

// The retransmission settings: the retry interval and the largest retransmission count. The
// defaults are the values WTP suggests, as Kannel takes them: 3 s between sendings of an
// Invoke without user acknowledgement, and at most 8 retransmissions (RCR_MAX).
struct WtpTimers {
  int retry_interval_ms = 3000;
  int max_retransmissions = 8;
};

enum class WtpOutcome {
  kPending,
  kDone,       // result() holds the whole result
  kNoAnswer,   // the Invoke went out max_retransmissions + 1 times without any answer
  kAborted,    // the gateway aborted; error() names the reason
  kMalformed,  // the gateway sent something that is not WTP; error() says what
};

class WtpInitiator {
 public:
  // A class 2 transaction carrying user_data. The Invoke says the client reassembles
  // segmented results.
  WtpInitiator(TidSequence::Tid tid, std::string user_data, WtpTimers timers);

  // The datagrams to send at the start: the Invoke.
  std::vector<std::string> start();
  // A datagram from the gateway. Datagrams of other transactions are not passed here (see
  // belongs_to); the result is what to send back.
  std::vector<std::string> on_datagram(std::string_view datagram);
  // The retry timer ran out.
  std::vector<std::string> on_timer();

  // True for a datagram of this transaction: a PDU that does not decode counts as one, so
  // that garbage from the gateway ends the transaction with a clear reason.
  bool belongs_to(std::string_view datagram) const;

  WtpOutcome outcome() const { return outcome_; }
  const std::string& result() const { return result_; }
  const std::string& error() const { return error_; }
  std::uint16_t tid() const { return tid_.value; }

  // Whether the retry timer runs, and a count that grows each time it is (re)started: the
  // caller re-arms its clock when the count changes.
  bool timer_running() const { return timer_running_; }
  unsigned timer_starts() const { return timer_starts_; }
  int retry_interval_ms() const { return timers_.retry_interval_ms; }

 private:
  std::string invoke(bool rid) const;
  std::vector<std::string> on_result(const WtpResult& packet);
  void restart_timer();
  void finish(WtpOutcome outcome, std::string error);

  TidSequence::Tid tid_;
  std::string user_data_;
  WtpTimers timers_;
  WtpOutcome outcome_ = WtpOutcome::kPending;
  std::string result_;
  std::string error_;
  int retransmissions_ = 0;
  bool timer_running_ = false;
  unsigned timer_starts_ = 0;
  // The last packet of a group or of the message that came most recently.
  struct Trailer {
    std::uint8_t psn;
    bool ttr;
    bool single;  // a whole result in one Result, from a gateway that does not segment
  };
  // Packets of the result by sequence number, the newest trailer, the trailer last
  // acknowledged, and that acknowledgement (resent when the gateway resends the trailer).
  std::map<std::uint8_t, std::string> packets_;
  std::optional<Trailer> trailer_;
  std::optional<std::uint8_t> acked_psn_;
  std::string last_ack_;
};

}  // namespace lanyou::wsp
