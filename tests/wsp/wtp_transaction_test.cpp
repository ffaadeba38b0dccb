// The initiator's class 2 transaction fed datagrams and timer expiries by hand, as a gateway
// that answers at once, holds on, verifies the TID, segments its result, loses packets or
// aborts would feed it.
#include "wsp/wtp_transaction.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

namespace lanyou::wsp {
namespace {

constexpr std::uint16_t kTid = 0x0123;
// The responder sets the direction bit on the same number, so datagrams fed in carry this TID
// while those expected out carry kTid.
constexpr std::uint16_t kGatewayTid = kTid | kTidDirectionBit;

// Each test gets a transaction whose first Invoke has already been sent and checked. The 100 ms
// interval is never waited for, since the tests call on_timer themselves.
WtpInitiator started(int max_retransmissions = 8) {
  WtpInitiator transaction({kTid, false}, "request",
                           WtpTimers{.retry_interval_ms = 100, .max_retransmissions = max_retransmissions});
  EXPECT_EQ(transaction.start(),
            std::vector<std::string>{encode_wtp(WtpInvoke{.tid = kTid, .gtr = false, .user_data = "request"})});
  return transaction;
}

std::string segment(std::uint8_t psn, bool gtr, bool ttr, std::string data, bool rid = false) {
  return encode_wtp(WtpResult{.tid = kGatewayTid, .gtr = gtr, .ttr = ttr, .rid = rid, .psn = psn, .user_data = data});
}

// Without a number this is the plain Ack of an unsegmented result; with one it is the Ack of a
// packet group. It is a vector so that it compares directly with what on_datagram returns.
std::vector<std::string> ack(std::optional<std::uint8_t> psn = std::nullopt) {
  return {encode_wtp(WtpAck{.tid = kTid, .psn = psn})};
}

TEST(TidSequence, WrapsAndFlagsTheFirstAfterTheWrap) {
  TidSequence tids(0x7FFE);
  // Declarators of one declaration are initialised from left to right, so a to d are four
  // consecutive TIDs. They have 15 bits: after 0x7FFF comes 0, and only that one is flagged as
  // new.
  const auto a = tids.next(), b = tids.next(), c = tids.next(), d = tids.next();
  EXPECT_EQ(a.value, 0x7FFE);
  EXPECT_FALSE(a.tid_new);
  EXPECT_EQ(b.value, 0x7FFF);
  EXPECT_FALSE(b.tid_new);
  EXPECT_EQ(c.value, 0);
  EXPECT_TRUE(c.tid_new);
  EXPECT_EQ(d.value, 1);
  EXPECT_FALSE(d.tid_new);
  // The direction bit never leaks into the client's TIDs.
  EXPECT_EQ(TidSequence(0xFFFF).next().value, 0x7FFF);
}

TEST(WtpInitiator, AcknowledgesAWholeResultAndAgainWhenItIsResent) {
  WtpInitiator transaction = started();
  // With both trailer bits set the result is whole in one packet, so the Ack carries no sequence
  // number.
  EXPECT_EQ(transaction.on_datagram(segment(0, true, true, "reply")), ack());
  EXPECT_EQ(transaction.outcome(), WtpOutcome::kDone);
  EXPECT_EQ(transaction.result(), "reply");
  EXPECT_FALSE(transaction.timer_running());
  // The gateway did not get the Ack and resends: acknowledged again, delivered once.
  EXPECT_EQ(transaction.on_datagram(segment(0, true, true, "reply", true)), ack());
  EXPECT_EQ(transaction.result(), "reply");
}

TEST(WtpInitiator, ResendsTheInvokeUntilTheRetryLimit) {
  WtpInitiator transaction = started(2);
  // A resend is the same Invoke with the resend bit set, which tells the gateway it may have seen
  // it before.
  const std::string resent = encode_wtp(WtpInvoke{.tid = kTid, .gtr = false, .rid = true, .user_data = "request"});
  const unsigned first = transaction.timer_starts();
  EXPECT_EQ(transaction.on_timer(), std::vector<std::string>{resent});
  // The count of timer starts must rise with each resend: timer_running() alone would look the
  // same before and after and not show that the wait began anew.
  EXPECT_GT(transaction.timer_starts(), first);
  EXPECT_EQ(transaction.on_timer(), std::vector<std::string>{resent});
  // Two resends are allowed, so the third expiry sends nothing and ends the transaction: the first
  // sending and two more make the 3 of the message, and 291 is 0x0123.
  EXPECT_EQ(transaction.on_timer(), std::vector<std::string>{});
  EXPECT_EQ(transaction.outcome(), WtpOutcome::kNoAnswer);
  EXPECT_EQ(transaction.error(), "no answer from the gateway to transaction 291 after 3 sendings");
}

TEST(WtpInitiator, HoldOnAckStopsResendingAndTidVerificationIsAnswered) {
  WtpInitiator transaction = started();
  // An Ack with the TID flag asks whether the transaction is really ours; the answer is the same
  // flag with the client's TID.
  EXPECT_EQ(transaction.on_datagram(encode_wtp(WtpAck{.tid = kGatewayTid, .tid_flag = true})),
            std::vector<std::string>{encode_wtp(WtpAck{.tid = kTid, .tid_flag = true})});
  // The question does not confirm the Invoke, so resending goes on until the plain Ack below.
  EXPECT_TRUE(transaction.timer_running());
  EXPECT_EQ(transaction.on_datagram(encode_wtp(WtpAck{.tid = kGatewayTid})), std::vector<std::string>{});
  EXPECT_FALSE(transaction.timer_running());
  // An expiry that comes after the hold-on changes nothing: no resend, and the transaction keeps
  // waiting for its result.
  EXPECT_EQ(transaction.on_timer(), std::vector<std::string>{});
  EXPECT_EQ(transaction.outcome(), WtpOutcome::kPending);
}

TEST(WtpInitiator, ReassemblesASegmentedResultGroupByGroup) {
  // Kannel's way: groups of three packets of which the last carries the group trailer, the
  // last packet of all the transmission trailer; each group acknowledged with its last number.
  WtpInitiator transaction = started();
  EXPECT_EQ(transaction.on_datagram(segment(0, false, false, "a")), std::vector<std::string>{});
  // Packet 2 closes the group while 1 is missing, so the answer names the gap instead of
  // acknowledging.
  EXPECT_EQ(transaction.on_datagram(segment(2, true, false, "c")),
            std::vector<std::string>{encode_wtp(WtpNegativeAck{.tid = kTid, .missing = {1}})});
  // The missing packet completes the group, which is acknowledged at once.
  EXPECT_EQ(transaction.on_datagram(segment(1, false, false, "b", true)), ack(2));
  // A repeat from inside an acknowledged group gets no answer; only the repeated trailer packet
  // below brings the Ack again.
  EXPECT_EQ(transaction.on_datagram(segment(1, false, false, "b", true)), std::vector<std::string>{});
  EXPECT_EQ(transaction.on_datagram(segment(2, true, false, "c", true)), ack(2));  // our ack was lost
  EXPECT_EQ(transaction.on_datagram(segment(3, false, false, "d")), std::vector<std::string>{});
  // The transmission trailer closes the last group by itself, even with two packets and no group
  // trailer.
  EXPECT_EQ(transaction.on_datagram(segment(4, false, true, "e")), ack(4));
  EXPECT_EQ(transaction.outcome(), WtpOutcome::kDone);
  // The packets came as 0, 2, 1 and some twice, yet each is delivered once and in order.
  EXPECT_EQ(transaction.result(), "abcde");
  EXPECT_EQ(transaction.on_datagram(segment(4, false, true, "e", true)), ack(4));
}

TEST(WtpInitiator, SingleSegmentResultOfASegmentingGateway) {
  WtpInitiator transaction = started();
  // Packet 0 is the whole message, but without the group trailer it belongs to a segmenting
  // gateway, so the Ack must carry the number 0.
  EXPECT_EQ(transaction.on_datagram(segment(0, false, true, "only")), ack(0));
  EXPECT_EQ(transaction.result(), "only");
}

TEST(WtpInitiator, AbortsAndGarbageEndTheTransactionWithAReason) {
  WtpInitiator aborted = started();
  aborted.on_datagram(encode_wtp(WtpAbort{.tid = kGatewayTid, .type = WtpAbortType::kProvider, .reason = 9}));
  EXPECT_EQ(aborted.outcome(), WtpOutcome::kAborted);
  EXPECT_EQ(aborted.error(), "the gateway aborted the transaction: provider abort MESSAGETOOLARGE (9)");

  WtpInitiator garbage = started();
  // One byte is too short to hold a TID, so it cannot be ruled out as another transaction's; this
  // one claims it and ends with a reason instead of waiting on.
  EXPECT_TRUE(garbage.belongs_to("\xff"));
  garbage.on_datagram("\xff");
  EXPECT_EQ(garbage.outcome(), WtpOutcome::kMalformed);
  EXPECT_EQ(garbage.error(), "malformed WTP PDU from the gateway: TID missing");
}

TEST(WtpInitiator, OnlyItsOwnTidWithTheResponderBitBelongsToIt) {
  const WtpInitiator transaction = started();
  EXPECT_TRUE(transaction.belongs_to(segment(0, true, true, "")));
  // The right number without the direction bit is a datagram in the client's own direction, not an
  // answer.
  EXPECT_FALSE(transaction.belongs_to(encode_wtp(WtpResult{.tid = kTid, .user_data = ""})));
  EXPECT_FALSE(transaction.belongs_to(encode_wtp(WtpResult{.tid = kGatewayTid + 1, .user_data = ""})));
}

}  // namespace
}  // namespace lanyou::wsp
