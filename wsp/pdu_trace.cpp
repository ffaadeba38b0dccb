// Decoding a traced datagram layer by layer, its line for a log, and the bounded trace.
#include "wsp/pdu_trace.h"

#include "wsp/wire.h"
#include "wsp/wsp_pdu.h"
#include "wsp/wtp_pdu.h"

#include <algorithm>
#include <cstdio>
#include <variant>

namespace lanyou::wsp {
namespace {

// Pads with zeros to the given number of digits: hex(5, 4) gives "0x0005". The buffer has room for
// the prefix, eight digits and the terminating NUL.
std::string hex(unsigned value, int digits) {
  char text[12];
  std::snprintf(text, sizeof text, "0x%0*x", digits, value);
  return text;
}

// Keeps the headers that decode_headers gives even when it reports an error as well, so a log line
// can show both.
void read_headers(TracedPdu& pdu, std::string_view bytes) {
  auto decoded = decode_headers(bytes);
  pdu.headers = std::move(decoded.headers);
  if (!decoded.error.empty()) pdu.error = "headers: " + decoded.error;
}

// The WSP PDU at the start of `bytes`: its type, and what matters of it.
void read_wsp(TracedPdu& pdu, std::string_view bytes) {
  // A packet without user data is no error: wsp stays empty, which later tells such a packet from
  // one that carries a request.
  if (bytes.empty()) return;
  const std::string type = describe_pdu_type(bytes);
  // Keeps the first word of the description; without a space, find gives npos and substr takes it
  // all.
  pdu.wsp = type.substr(0, type.find(' '));
  ByteReader reader(bytes);
  switch (static_cast<WspPduType>(reader.byte("PDU type"))) {
    case WspPduType::kConnect: {
      reader.byte("version");
      // Both lengths stand before both fields, so they are read first. The capabilities are taken
      // merely to get past them, and ok() is asked before the header bytes are used.
      const std::uint32_t capabilities = reader.uintvar("capabilities length");
      const std::uint32_t headers = reader.uintvar("headers length");
      reader.take(capabilities, "capabilities");
      const std::string_view header_bytes = reader.take(headers, "headers");
      if (reader.ok()) read_headers(pdu, header_bytes);
      break;
    }
    // The two replies have full decoders that start from the type byte again. They set the error
    // themselves and return, passing by the reader's check at the end.
    case WspPduType::kConnectReply: {
      auto reply = decode_connect_reply(bytes);
      if (auto* ok = std::get_if<WspConnectReply>(&reply)) {
        pdu.headers = std::move(ok->headers);
      } else {
        pdu.error = std::get<WspDecodeError>(reply).reason;
      }
      return;
    }
    case WspPduType::kReply: {
      auto reply = decode_reply(bytes);
      if (auto* ok = std::get_if<WspReply>(&reply)) {
        pdu.status = ok->status;
        pdu.content_type = std::move(ok->content_type);
        pdu.headers = std::move(ok->headers);
      } else {
        pdu.error = std::get<WspDecodeError>(reply).reason;
      }
      return;
    }
    case WspPduType::kGet:
    case WspPduType::kPost: {
      // A Post has a second length, between the URI length and the URI, that ends its headers
      // where the body begins. A Get has none: its headers run to the end of the PDU.
      const bool post = static_cast<std::uint8_t>(bytes[0]) == static_cast<std::uint8_t>(WspPduType::kPost);
      const std::uint32_t uri_length = reader.uintvar("URI length");
      const std::uint32_t headers_length = post ? reader.uintvar("headers length") : 0;
      pdu.uri = std::string(reader.take(uri_length, "URI"));
      if (!post) {
        if (reader.ok()) read_headers(pdu, reader.rest());
        break;
      }
      // The header field of a Post begins with the content type, in a form without a header name.
      // A reader of its own over this slice keeps the decoding from running into the body.
      ByteReader typed(reader.take(headers_length, "headers"));
      if (!reader.ok()) break;
      pdu.content_type = decode_content_type(typed);
      if (typed.ok()) read_headers(pdu, typed.rest());
      break;
    }
    default: return;
  }
  // Reached by the cases left with break, where the fields were read by hand; the message names
  // the PDU, as in "Get: " and the reader's reason.
  if (!reader.ok()) pdu.error = pdu.wsp + ": " + reader.error();
}

// The visitor for a decoded WTP PDU, with one overload per kind; it fills in the fields of that
// kind and leaves the others at their defaults.
struct WtpReader {
  TracedPdu& pdu;
  void operator()(const WtpInvoke& p) const {
    pdu.wtp = "Invoke";
    pdu.retransmission = p.rid;
    pdu.gtr = p.gtr;
    pdu.ttr = p.ttr;
    read_wsp(pdu, p.user_data);
  }
  void operator()(const WtpResult& p) const {
    pdu.wtp = p.psn == 0 ? "Result" : "SegmentedResult";
    pdu.retransmission = p.rid;
    pdu.gtr = p.gtr;
    pdu.ttr = p.ttr;
    // Packet 0 holds the start of the WSP PDU and can be read as one. A later segment begins
    // somewhere inside it, so its number is noted and its bytes are not parsed.
    if (p.psn != 0) {
      pdu.psn = p.psn;
    } else {
      read_wsp(pdu, p.user_data);
    }
  }
  void operator()(const WtpAck& p) const {
    pdu.wtp = "Ack";
    pdu.retransmission = p.rid;
    pdu.tid_verification = p.tid_flag;
    pdu.psn = p.psn;
  }
  void operator()(const WtpAbort& p) const {
    pdu.wtp = "Abort";
    pdu.abort = describe_abort(p);
  }
  void operator()(const WtpNegativeAck& p) const {
    pdu.wtp = "NegativeAck";
    pdu.retransmission = p.rid;
    pdu.missing = p.missing;
  }
};

}  // namespace

TracedPdu decode_traced_pdu(TraceDirection direction, std::string_view datagram, bool connectionless) {
  TracedPdu pdu;
  pdu.direction = direction;
  pdu.bytes = datagram.size();
  pdu.connectionless = connectionless;
  if (connectionless) {
    if (datagram.empty()) {
      pdu.error = "empty datagram";
      return pdu;
    }
    // The cast keeps a byte such as 0x85 from becoming negative before it is widened to the TID.
    pdu.tid = static_cast<std::uint8_t>(datagram[0]);
    read_wsp(pdu, datagram.substr(1));
    return pdu;
  }
  // On failure wtp and tid stay unset; describe_packet then prints "WTP?" and no TID.
  auto decoded = decode_wtp(datagram);
  if (auto* error = std::get_if<WtpDecodeError>(&decoded)) {
    pdu.error = "WTP: " + error->reason;
    return pdu;
  }
  const WtpPdu& wtp = std::get<WtpPdu>(decoded);
  pdu.tid = wtp_tid(wtp);
  std::visit(WtpReader{pdu}, wtp);
  return pdu;
}

// Builds the transport half of a line from the fields that are set: a resent Invoke with TID 5
// gives "Invoke tid=0x0005 RID". A connectionless TID is one byte and gets two digits.
std::string describe_packet(const TracedPdu& pdu) {
  std::string line = pdu.connectionless ? "WSP/CL" : pdu.wtp.empty() ? "WTP?" : pdu.wtp;
  if (pdu.tid) line += " tid=" + hex(*pdu.tid, pdu.connectionless ? 2 : 4);
  if (pdu.retransmission) line += " RID";
  if (pdu.tid_verification) line += " TIDve";
  if (pdu.psn) line += " psn=" + std::to_string(*pdu.psn);
  // An Invoke has these flags in the trace as well, but they are printed for results alone.
  if (pdu.wtp == "Result" || pdu.wtp == "SegmentedResult") {
    if (pdu.gtr) line += " GTR";
    if (pdu.ttr) line += " TTR";
  }
  if (!pdu.missing.empty()) {
    line += " missing";
    for (std::uint8_t psn : pdu.missing) line += " " + std::to_string(psn);
  }
  if (!pdu.abort.empty()) line += " " + pdu.abort;
  return line;
}

std::string describe_content(const TracedPdu& pdu) {
  std::string line = pdu.wsp;
  // Puts a space before a part unless the line is still empty, so an Ack of 3 bytes, which has no
  // WSP name, gives "(3 bytes)" without a leading space.
  const auto add = [&line](const std::string& part) { line += (line.empty() ? "" : " ") + part; };
  if (!pdu.uri.empty()) add(pdu.uri);
  if (pdu.status) add(std::to_string(pdu.status));
  if (!pdu.content_type.empty()) add(pdu.content_type);
  if (!pdu.headers.empty()) {
    std::string headers = "[";
    for (std::size_t i = 0; i < pdu.headers.size(); ++i) {
      headers += (i ? "; " : "") + pdu.headers[i].first + ": " + pdu.headers[i].second;
    }
    add(headers + "]");
  }
  add("(" + std::to_string(pdu.bytes) + " bytes)");
  if (!pdu.error.empty()) add("error: " + pdu.error);
  return line;
}

std::string describe_time(const TracedPdu& pdu) {
  char time[32];
  // The time is held in microseconds, so 1500 prints as "+1.500 ms".
  std::snprintf(time, sizeof time, "+%.3f ms", static_cast<double>(pdu.at.count()) / 1000.0);
  return time;
}

std::string describe(const TracedPdu& pdu) {
  return describe_time(pdu) + (pdu.direction == TraceDirection::sent ? " > " : " < ") + describe_packet(pdu) + " " +
         describe_content(pdu);
}

namespace {

bool asks_for(const TracedPdu& pdu, std::string_view uri) {
  return pdu.direction == TraceDirection::sent && (pdu.wsp == "Get" || pdu.wsp == "Post") && pdu.uri == uri;
}

// The transaction a packet belongs to, whichever side sent it: WTP sets the top bit of the TID
// in the responder's packets, while a connectionless reply repeats the request's TID byte.
std::optional<std::uint16_t> transaction_of(const TracedPdu& pdu) {
  if (!pdu.tid) return std::nullopt;
  return pdu.connectionless ? *pdu.tid : static_cast<std::uint16_t>(*pdu.tid & 0x7fff);
}

// Packets without a TID match nothing, not even each other; the test of a's value keeps two empty
// optionals from comparing equal.
bool same_transaction(const TracedPdu& a, const TracedPdu& b) {
  return a.connectionless == b.connectionless && transaction_of(a) && transaction_of(a) == transaction_of(b);
}

}  // namespace

// Finds the newest request for uri, goes back to its first sending if it was a resent one, then
// collects the later packets of the same transaction from both sides.
std::vector<TracedPdu> exchange_for(const std::vector<TracedPdu>& entries, std::string_view uri) {
  // The fragment is cut off before comparing, so "page#card" looks for "page".
  uri = uri.substr(0, uri.find('#'));
  auto request =
      std::find_if(entries.rbegin(), entries.rend(), [&](const TracedPdu& pdu) { return asks_for(pdu, uri); });
  if (request == entries.rend()) return {};
  // A resent request belongs to the exchange its first sending opened, while the trace keeps it.
  while (request->retransmission) {
    // The search continues towards older entries from just behind the current one, so the loop
    // must end: at a sending without the retransmission flag, or when the trace holds no earlier
    // one.
    auto first = std::find_if(std::next(request), entries.rend(), [&](const TracedPdu& pdu) {
      return asks_for(pdu, uri) && same_transaction(pdu, *request);
    });
    if (first == entries.rend()) break;
    request = first;
  }
  std::vector<TracedPdu> exchange{*request};
  // The base of a reverse iterator is the entry after the one it points to, so the walk forward
  // begins just behind the request already in the list.
  for (auto it = request.base(); it != entries.end(); ++it) {
    if (!same_transaction(*it, *request)) continue;
    // The TID used again by a later request: a new transaction begins.
    if (it->direction == TraceDirection::sent && !it->retransmission && !it->wsp.empty()) break;
    exchange.push_back(*it);
  }
  return exchange;
}

// A capacity of 0 is raised to 1, so the newest packet is kept in any case.
PduTrace::PduTrace(std::size_t capacity) : capacity_(capacity ? capacity : 1) {}

// Decodes before taking a lock, so threads sharing the trace do not wait for each other's
// decoding. The time counts from start_ on the steady clock, which changes of the system time do
// not move.
void PduTrace::record(TraceDirection direction, std::string_view datagram, bool connectionless) {
  TracedPdu pdu = decode_traced_pdu(direction, datagram, connectionless);
  pdu.at = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start_);
  {
    std::lock_guard lock(mutex_);
    entries_.push_back(pdu);
    // Drops the oldest entry once the capacity is passed; recorded_ goes on counting, dropped
    // entries included.
    if (entries_.size() > capacity_) entries_.pop_front();
    ++recorded_;
  }
  // The entry lock is released by now, so a subscriber may call entries or recorded. It must not
  // call subscribe or unsubscribe, which take the delivery lock and change the map walked here.
  std::lock_guard delivering(delivery_mutex_);
  for (const auto& [id, subscriber] : subscribers_) subscriber(pdu);
}

std::vector<TracedPdu> PduTrace::entries() const {
  std::lock_guard lock(mutex_);
  return {entries_.begin(), entries_.end()};
}

std::uint64_t PduTrace::recorded() const {
  std::lock_guard lock(mutex_);
  return recorded_;
}

// Leaves recorded_ as it is, so the count covers the packets from before the clearing too.
void PduTrace::clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
}

// Ids count upwards and are not given out again after unsubscribe, so an old id cannot remove a
// newer subscriber.
std::uint64_t PduTrace::subscribe(Subscriber subscriber) {
  std::lock_guard lock(delivery_mutex_);
  subscribers_.emplace(next_subscriber_, std::move(subscriber));
  return next_subscriber_++;
}

// Waits for a delivery in progress on another thread, so once this returns the subscriber is not
// called again. An unknown id changes nothing.
void PduTrace::unsubscribe(std::uint64_t id) {
  std::lock_guard lock(delivery_mutex_);
  subscribers_.erase(id);
}

}  // namespace lanyou::wsp
