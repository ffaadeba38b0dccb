// The initiator's class 2 transaction, step by step.
#include "wsp/wtp_transaction.h"

#include <variant>

namespace lanyou::wsp {

TidSequence::Tid TidSequence::next() {
  const Tid tid{next_, wrapped_};
  wrapped_ = false;
  if (next_ == 0x7FFF) {
    next_ = 0;
    wrapped_ = true;
  } else {
    ++next_;
  }
  return tid;
}

WtpInitiator::WtpInitiator(TidSequence::Tid tid, std::string user_data, WtpTimers timers)
    : tid_(tid), user_data_(std::move(user_data)), timers_(timers) {}

std::string WtpInitiator::invoke(bool rid) const {
  return encode_wtp(WtpInvoke{.tid = tid_.value,
                              .gtr = false,
                              .ttr = true,
                              .rid = rid,
                              .tid_new = tid_.tid_new,
                              .transaction_class = kWtpClass2,
                              .user_data = user_data_});
}

void WtpInitiator::restart_timer() {
  timer_running_ = true;
  ++timer_starts_;
}

void WtpInitiator::finish(WtpOutcome outcome, std::string error) {
  outcome_ = outcome;
  error_ = std::move(error);
  timer_running_ = false;
}

std::vector<std::string> WtpInitiator::start() {
  restart_timer();
  return {invoke(false)};
}

std::vector<std::string> WtpInitiator::on_timer() {
  if (outcome_ != WtpOutcome::kPending || !timer_running_) return {};
  if (retransmissions_ >= timers_.max_retransmissions) {
    finish(WtpOutcome::kNoAnswer, "no answer from the gateway to transaction " + std::to_string(tid_.value) +
                                      " after " + std::to_string(retransmissions_ + 1) + " sendings");
    return {};
  }
  ++retransmissions_;
  restart_timer();
  return {invoke(true)};
}

bool WtpInitiator::belongs_to(std::string_view datagram) const {
  const auto decoded = decode_wtp(datagram);
  if (std::holds_alternative<WtpDecodeError>(decoded)) return true;
  return wtp_tid(std::get<WtpPdu>(decoded)) == (tid_.value | kTidDirectionBit);
}

std::vector<std::string> WtpInitiator::on_datagram(std::string_view datagram) {
  const auto decoded = decode_wtp(datagram);
  if (const auto* error = std::get_if<WtpDecodeError>(&decoded)) {
    if (outcome_ == WtpOutcome::kPending) {
      finish(WtpOutcome::kMalformed, "malformed WTP PDU from the gateway: " + error->reason);
    }
    return {};
  }
  const WtpPdu& pdu = std::get<WtpPdu>(decoded);
  if (const auto* result = std::get_if<WtpResult>(&pdu)) return on_result(*result);
  if (outcome_ != WtpOutcome::kPending) return {};
  if (const auto* ack = std::get_if<WtpAck>(&pdu)) {
    if (ack->tid_flag) {
      // The gateway verifies the TID: this transaction is current, so say so.
      restart_timer();
      return {encode_wtp(WtpAck{.tid = tid_.value, .tid_flag = true})};
    }
    // A hold-on acknowledgement: the gateway has the Invoke and the result will follow, so
    // resending stops; the gateway now resends its result until it is acknowledged.
    timer_running_ = false;
    return {};
  }
  if (const auto* abort = std::get_if<WtpAbort>(&pdu)) {
    finish(WtpOutcome::kAborted, "the gateway aborted the transaction: " + describe_abort(*abort));
    return {};
  }
  return {};
}

std::vector<std::string> WtpInitiator::on_result(const WtpResult& packet) {
  const bool is_trailer = packet.gtr || packet.ttr;
  if (outcome_ == WtpOutcome::kDone) {
    // The gateway resends the last packet: the final acknowledgement was lost.
    return is_trailer && packet.rid ? std::vector<std::string>{last_ack_} : std::vector<std::string>{};
  }
  if (outcome_ != WtpOutcome::kPending) return {};
  timer_running_ = false;
  packets_.emplace(packet.psn, packet.user_data);
  if (is_trailer && (!trailer_ || packet.psn >= trailer_->psn)) {
    trailer_ = Trailer{packet.psn, packet.ttr, packet.psn == 0 && packet.gtr && packet.ttr};
  }
  if (!trailer_) return {};
  if (acked_psn_ && trailer_->psn <= *acked_psn_) {
    return is_trailer && packet.rid && packet.psn == *acked_psn_ ? std::vector<std::string>{last_ack_}
                                                                 : std::vector<std::string>{};
  }
  // The group is whole once every packet up to its trailer is here.
  std::vector<std::uint8_t> missing;
  for (unsigned psn = 0; psn < trailer_->psn; ++psn) {
    if (!packets_.contains(static_cast<std::uint8_t>(psn))) missing.push_back(static_cast<std::uint8_t>(psn));
  }
  if (!missing.empty()) {
    if (!is_trailer) return {};
    return {encode_wtp(WtpNegativeAck{.tid = tid_.value, .rid = false, .missing = std::move(missing)})};
  }
  WtpAck ack{.tid = tid_.value};
  if (!trailer_->single) ack.psn = trailer_->psn;
  last_ack_ = encode_wtp(ack);
  acked_psn_ = trailer_->psn;
  if (trailer_->ttr) {
    for (const auto& [psn, data] : packets_) {
      if (psn > trailer_->psn) break;
      result_ += data;
    }
    finish(WtpOutcome::kDone, {});
  }
  return {last_ack_};
}

}  // namespace lanyou::wsp
