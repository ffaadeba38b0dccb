// WTP PDUs to and from bytes. Transport information items (TPIs) follow the fixed header when
// CON is set; of them only the packet sequence number means anything to a client, the others
// are skipped.
#include "wsp/wtp_pdu.h"

#include "wsp/wire.h"

#include <cstdio>
#include <iterator>

namespace lanyou::wsp {
namespace {

constexpr std::uint8_t kCon = 0x80;
constexpr std::uint8_t kTpiPsn = 3;

std::uint8_t first_byte(WtpPduType type, bool bit2, bool bit1, bool bit0) {
  return static_cast<std::uint8_t>((static_cast<unsigned>(type) << 3) | (bit2 ? 4 : 0) | (bit1 ? 2 : 0) |
                                   (bit0 ? 1 : 0));
}

struct Encoder {
  std::string operator()(const WtpInvoke& p) const {
    std::string out;
    append_byte(out, first_byte(WtpPduType::kInvoke, p.gtr, p.ttr, p.rid));
    append_u16(out, p.tid);
    append_byte(out, (p.tid_new ? 0x20 : 0) | (p.user_ack ? 0x10 : 0) | (p.transaction_class & 0x03));
    return out + p.user_data;
  }
  std::string operator()(const WtpResult& p) const {
    std::string out;
    const WtpPduType type = p.psn == 0 ? WtpPduType::kResult : WtpPduType::kSegmentedResult;
    append_byte(out, first_byte(type, p.gtr, p.ttr, p.rid));
    append_u16(out, p.tid);
    if (p.psn != 0) append_byte(out, p.psn);
    return out + p.user_data;
  }
  std::string operator()(const WtpAck& p) const {
    std::string out;
    append_byte(out, (p.psn ? kCon : 0) | first_byte(WtpPduType::kAck, p.tid_flag, false, p.rid));
    append_u16(out, p.tid);
    if (p.psn) {
      append_byte(out, (kTpiPsn << 3) | 1);  // a short TPI of one byte, the last one
      append_byte(out, *p.psn);
    }
    return out;
  }
  std::string operator()(const WtpAbort& p) const {
    std::string out;
    append_byte(out, (static_cast<unsigned>(WtpPduType::kAbort) << 3) | static_cast<unsigned>(p.type));
    append_u16(out, p.tid);
    append_byte(out, p.reason);
    return out;
  }
  std::string operator()(const WtpNegativeAck& p) const {
    std::string out;
    append_byte(out, first_byte(WtpPduType::kNegativeAck, false, false, p.rid));
    append_u16(out, p.tid);
    append_byte(out, static_cast<unsigned>(p.missing.size()));
    for (std::uint8_t psn : p.missing) append_byte(out, psn);
    return out;
  }
};

// Reads the TPIs that follow a header with CON set; returns the packet sequence number if one
// was among them.
std::optional<std::uint8_t> read_tpis(ByteReader& reader) {
  std::optional<std::uint8_t> psn;
  bool more = true;
  while (more && reader.ok()) {
    const std::uint8_t head = reader.byte("TPI");
    more = (head & 0x80) != 0;
    const unsigned identity = (head >> 3) & 0x0F;
    const std::size_t length = (head & 0x04) ? reader.byte("long TPI length") : (head & 0x03);
    const std::string_view data = reader.take(length, "TPI data");
    if (identity == kTpiPsn && !data.empty()) psn = static_cast<std::uint8_t>(data[0]);
  }
  return psn;
}

}  // namespace

std::string encode_wtp(const WtpPdu& pdu) { return std::visit(Encoder{}, pdu); }

std::variant<WtpPdu, WtpDecodeError> decode_wtp(std::string_view datagram) {
  ByteReader reader(datagram);
  const std::uint8_t head = reader.byte("WTP header");
  if (!reader.ok()) return WtpDecodeError{"empty datagram"};
  const bool con = (head & kCon) != 0;
  const unsigned type = (head >> 3) & 0x0F;
  const bool bit2 = (head & 4) != 0, bit1 = (head & 2) != 0, bit0 = (head & 1) != 0;
  const std::uint16_t tid = reader.u16("TID");
  if (!reader.ok()) return WtpDecodeError{reader.error()};
  WtpPdu pdu;
  switch (static_cast<WtpPduType>(type)) {
    case WtpPduType::kInvoke: {
      WtpInvoke p{.tid = tid, .gtr = bit2, .ttr = bit1, .rid = bit0};
      const std::uint8_t flags = reader.byte("Invoke flags");
      p.tid_new = (flags & 0x20) != 0;
      p.user_ack = (flags & 0x10) != 0;
      p.transaction_class = flags & 0x03;
      if (con) read_tpis(reader);
      p.user_data = std::string(reader.rest());
      pdu = std::move(p);
      break;
    }
    case WtpPduType::kResult:
    case WtpPduType::kSegmentedResult: {
      WtpResult p{.tid = tid, .gtr = bit2, .ttr = bit1, .rid = bit0};
      if (type == static_cast<unsigned>(WtpPduType::kSegmentedResult)) {
        p.psn = reader.byte("packet sequence number");
        if (reader.ok() && p.psn == 0) return WtpDecodeError{"segmented result with packet sequence number 0"};
      }
      if (con) read_tpis(reader);
      p.user_data = std::string(reader.rest());
      pdu = std::move(p);
      break;
    }
    case WtpPduType::kAck: {
      WtpAck p{.tid = tid, .tid_flag = bit2, .rid = bit0};
      if (con) p.psn = read_tpis(reader);
      pdu = p;
      break;
    }
    case WtpPduType::kAbort: {
      const unsigned abort_type = head & 0x07;
      if (abort_type > 1) return WtpDecodeError{"abort of unknown type " + std::to_string(abort_type)};
      WtpAbort p{.tid = tid, .type = static_cast<WtpAbortType>(abort_type)};
      p.reason = reader.byte("abort reason");
      pdu = p;
      break;
    }
    case WtpPduType::kNegativeAck: {
      WtpNegativeAck p{.tid = tid, .rid = bit0};
      const std::uint8_t count = reader.byte("missing packet count");
      for (std::string_view missing = reader.take(count, "missing packets"); char c : missing) {
        p.missing.push_back(static_cast<std::uint8_t>(c));
      }
      pdu = std::move(p);
      break;
    }
    default: return WtpDecodeError{"unknown WTP PDU type " + std::to_string(type)};
  }
  if (!reader.ok()) return WtpDecodeError{reader.error()};
  return pdu;
}

std::uint16_t wtp_tid(const WtpPdu& pdu) {
  return std::visit([](const auto& p) { return p.tid; }, pdu);
}

std::string describe_abort(const WtpAbort& abort) {
  static constexpr const char* kProviderReasons[] = {
      "UNKNOWN",       "PROTOERR",        "INVALIDTID", "NOTIMPLEMENTEDCL2", "NOTIMPLEMENTEDSAR", "NOTIMPLEMENTEDUACK",
      "WTPVERSIONONE", "CAPTEMPEXCEEDED", "NORESPONSE", "MESSAGETOOLARGE",   "NOTIMPLEMENTEDESAR"};
  // Reasons a WSP user gives, from 0xE0 on.
  static constexpr const char* kUserReasons[] = {"PROTOERR",   "DISCONNECT",  "SUSPEND",     "RESUME",  "CONGESTION",
                                                 "CONNECTERR", "MRUEXCEEDED", "MOREXCEEDED", "PEERREQ", "NETERR",
                                                 "USERREQ",    "USERRFS",     "USERPND",     "USERDCR", "USERDCU"};
  char number[8];
  if (abort.type == WtpAbortType::kProvider) {
    std::snprintf(number, sizeof number, "%u", abort.reason);
    const char* name = abort.reason < std::size(kProviderReasons) ? kProviderReasons[abort.reason] : "unknown";
    return std::string("provider abort ") + name + " (" + number + ")";
  }
  std::snprintf(number, sizeof number, "0x%02x", abort.reason);
  const unsigned index = abort.reason - 0xE0u;
  const char* name = abort.reason >= 0xE0 && index < std::size(kUserReasons) ? kUserReasons[index] : "unknown";
  return std::string("user abort ") + name + " (" + number + ")";
}

}  // namespace lanyou::wsp
