// libFuzzer target over everything that reads bytes from a WAP gateway: WTP PDUs, WSP replies
// and ConnectReplies, WSP headers, and the initiator's transaction fed the input as datagrams.
// Any bytes must give a value or a reason, without a crash, a sanitizer report or a hang; a
// decoded WTP PDU must encode to bytes that decode to the same PDU again. Built and run by
// scripts/fuzz.sh.
#include "wsp/wsp_headers.h"
#include "wsp/wsp_pdu.h"
#include "wsp/wtp_pdu.h"
#include "wsp/wtp_transaction.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

namespace {

using namespace lanyou::wsp;

// The encoding of a decoded PDU decodes to the same encoding (TPIs other than the packet
// sequence number are not kept, so the bytes may differ from the input's).
void check_round_trip(std::string_view bytes) {
  const auto decoded = decode_wtp(bytes);
  if (!std::holds_alternative<WtpPdu>(decoded)) return;
  const std::string encoded = encode_wtp(std::get<WtpPdu>(decoded));
  const auto again = decode_wtp(encoded);
  if (!std::holds_alternative<WtpPdu>(again) || encode_wtp(std::get<WtpPdu>(again)) != encoded) __builtin_trap();
}

// The input cut into datagrams at each 0xFE byte, fed to one transaction with timer expiries
// in between.
void feed_transaction(std::string_view bytes) {
  WtpInitiator transaction({0x0123, false}, "x", WtpTimers{.retry_interval_ms = 1, .max_retransmissions = 2});
  transaction.start();
  while (!bytes.empty()) {
    const std::size_t cut = bytes.find('\xFE');
    const std::string_view datagram = bytes.substr(0, cut);
    if (transaction.belongs_to(datagram)) transaction.on_datagram(datagram);
    transaction.on_timer();
    bytes = cut == std::string_view::npos ? std::string_view{} : bytes.substr(cut + 1);
  }
  // A transaction that failed says why; one that did not has no reason.
  const bool failed = transaction.outcome() != WtpOutcome::kPending && transaction.outcome() != WtpOutcome::kDone;
  if (failed == transaction.error().empty()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  check_round_trip(bytes);
  (void)decode_reply(bytes);
  (void)decode_connect_reply(bytes);
  (void)decode_headers(bytes);
  ByteReader reader(bytes);
  (void)decode_content_type(reader);
  feed_transaction(bytes);
  return 0;
}
