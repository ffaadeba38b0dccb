// What went between the client and its gateway, PDU by PDU: each datagram the client sends or
// receives, decoded into its WTP and WSP parts (type, TID, the retransmission flag, segment
// numbers, the WSP method or reply and its headers) with the time it passed. A PduTrace keeps
// the newest of them, bounded, and tells subscribers of each one as it comes. Start with
// PduTrace::record and describe.
#pragma once

#include "wsp/wsp_headers.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lanyou::wsp {

enum class TraceDirection { sent, received };

struct TracedPdu {
  TraceDirection direction = TraceDirection::sent;
  // When it passed, from the moment the trace was made.
  std::chrono::microseconds at{0};
  std::size_t bytes = 0;
  bool connectionless = false;
  // The WTP layer (sessions only): "Invoke", "Result", "SegmentedResult", "Ack", "Abort",
  // "NegativeAck"; empty connectionless.
  std::string wtp;
  // The TID as on the wire: a WTP TID with its direction bit, or the connectionless byte.
  std::optional<std::uint16_t> tid;
  bool retransmission = false;        // the RID flag: a resent packet
  std::optional<std::uint8_t> psn;    // a segment's (or an acknowledged group's) sequence number
  bool gtr = false, ttr = false;      // group trailer, transmission trailer
  bool tid_verification = false;      // an Ack with the TID flag
  std::vector<std::uint8_t> missing;  // a NegativeAck's missing packets
  std::string abort;                  // an Abort's reason in words
  // The WSP PDU inside, when this packet carries its start: "Connect", "Get", "Reply", ...
  std::string wsp;
  std::string uri;  // a Get's or Post's
  int status = 0;   // a Reply's HTTP status
  std::string content_type;
  HeaderList headers;
  std::string error;  // why part of it did not decode
};

// Decodes one datagram as the client saw it; `at` is left at zero.
TracedPdu decode_traced_pdu(TraceDirection direction, std::string_view datagram, bool connectionless);

// One line for a log: "+12.345 ms > Invoke tid=0x0012 Get http://... [Accept: ...] (125 bytes)",
// made of the time ("+12.345 ms"), the direction, the packet ("Invoke tid=0x0012 RID") and its
// content ("Get http://... [Accept: ...] (125 bytes)").
std::string describe(const TracedPdu& pdu);
std::string describe_time(const TracedPdu& pdu);
std::string describe_packet(const TracedPdu& pdu);
std::string describe_content(const TracedPdu& pdu);

// The PDUs of the newest exchange that asked for `uri` (its fragment aside): the Get or Post that
// carried it and every later PDU of its transaction in either direction (the Reply and its
// segments, the acknowledgements, retransmissions, an abort), oldest first. Empty when `entries`
// hold no request for it.
std::vector<TracedPdu> exchange_for(const std::vector<TracedPdu>& entries, std::string_view uri);

class PduTrace {
 public:
  using Subscriber = std::function<void(const TracedPdu&)>;

  // Keeps the newest `capacity` PDUs.
  explicit PduTrace(std::size_t capacity = 1000);
  PduTrace(const PduTrace&) = delete;
  PduTrace& operator=(const PduTrace&) = delete;

  // Decodes and keeps a datagram, then tells every subscriber, on the caller's thread. Safe
  // from any thread.
  void record(TraceDirection direction, std::string_view datagram, bool connectionless);
  // The PDUs kept, oldest first.
  std::vector<TracedPdu> entries() const;
  // How many were recorded in all, the ones let go included.
  std::uint64_t recorded() const;
  void clear();

  // The subscriber hears of each PDU recorded from now on until unsubscribe, which returns only
  // once no call to it is under way (so a subscriber must not unsubscribe itself).
  std::uint64_t subscribe(Subscriber subscriber);
  void unsubscribe(std::uint64_t id);

 private:
  const std::size_t capacity_;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  mutable std::mutex mutex_;
  std::deque<TracedPdu> entries_;
  std::uint64_t recorded_ = 0;
  // Held while subscribers are told, and while they come and go.
  std::mutex delivery_mutex_;
  std::uint64_t next_subscriber_ = 1;
  std::map<std::uint64_t, Subscriber> subscribers_;
};

}  // namespace lanyou::wsp
