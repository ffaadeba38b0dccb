// WTP, the transaction layer under connection-oriented WSP: the PDUs a client sends and
// receives, as plain values, with their encoding and decoding. No socket and no clock here;
// wtp_transaction.h drives them.
//
// Every PDU starts with one byte: CON (bit 7: transport information items follow the
// header), the PDU type (bits 6-3), then three type-specific bits. The 16-bit TID that follows
// carries the direction in its top bit: clear from the initiator (the phone), set from the
// responder (the gateway).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace lanyou::wsp {

enum class WtpPduType : std::uint8_t {
  kInvoke = 1,
  kResult = 2,
  kAck = 3,
  kAbort = 4,
  kSegmentedInvoke = 5,
  kSegmentedResult = 6,
  kNegativeAck = 7,
};

inline constexpr std::uint16_t kTidDirectionBit = 0x8000;
inline constexpr std::uint8_t kWtpClass0 = 0;
inline constexpr std::uint8_t kWtpClass2 = 2;

// An Invoke from the client. gtr/ttr both set says "segmentation not supported"; gtr clear
// and ttr set says "the last packet of the message", which also tells the gateway that the
// client reassembles segmented results.
struct WtpInvoke {
  std::uint16_t tid = 0;
  bool gtr = false;
  bool ttr = true;
  bool rid = false;
  bool tid_new = false;
  bool user_ack = false;
  std::uint8_t transaction_class = kWtpClass2;
  std::string user_data;
};

// A Result, or one packet of a segmented result (psn 0 is the Result PDU itself).
struct WtpResult {
  std::uint16_t tid = 0;
  bool gtr = true;
  bool ttr = true;
  bool rid = false;
  std::uint8_t psn = 0;
  std::string user_data;
};

// An Ack. From the client it acknowledges a result (with a packet sequence number for a
// segment group) or, with tid_flag, answers a TID verification; from the gateway, tid_flag
// asks for that verification and a plain Ack is a hold-on acknowledgement of an Invoke.
struct WtpAck {
  std::uint16_t tid = 0;
  bool tid_flag = false;
  bool rid = false;
  std::optional<std::uint8_t> psn;
};

enum class WtpAbortType : std::uint8_t { kProvider = 0, kUser = 1 };

struct WtpAbort {
  std::uint16_t tid = 0;
  WtpAbortType type = WtpAbortType::kProvider;
  std::uint8_t reason = 0;
};

struct WtpNegativeAck {
  std::uint16_t tid = 0;
  bool rid = false;
  std::vector<std::uint8_t> missing;
};

using WtpPdu = std::variant<WtpInvoke, WtpResult, WtpAck, WtpAbort, WtpNegativeAck>;

struct WtpDecodeError {
  std::string reason;
};

std::string encode_wtp(const WtpPdu& pdu);

// One datagram as a WTP PDU, or why it is not one. A Segmented Invoke decodes as an Invoke
// never: a client does not receive them, so it counts as malformed here.
std::variant<WtpPdu, WtpDecodeError> decode_wtp(std::string_view datagram);

// The tid of any PDU, as it stands on the wire (direction bit included).
std::uint16_t wtp_tid(const WtpPdu& pdu);

// "provider abort NORESPONSE (8)" or "user abort DISCONNECT (0xe1)": the reason as the
// protocols name it.
std::string describe_abort(const WtpAbort& abort);

}  // namespace lanyou::wsp
