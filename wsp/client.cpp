// fetch: one WSP session (Connect, the method, Disconnect) over WTP transactions, or one
// connectionless exchange, all on one socket and within one deadline.
#include "wsp/client.h"

#include "text/ascii_text.h"
#include "wsp/pdu_trace.h"
#include "wsp/udp_socket.h"
#include "wsp/wire.h"
#include "wsp/wsp_pdu.h"

#include <memory>
#include <optional>
#include <random>

namespace lanyou::wsp {
namespace {

using Clock = UdpSocket::Clock;

// The most the client takes in one reply, told to the gateway in Connect. Kannel segments a
// result into at most 255 packets of 1400 bytes and aborts a larger one, so this stays below.
constexpr std::uint32_t kClientSduSize = 350000;

// The types a WML phone took: compiled decks and scripts and wireless bitmaps. Text WML is
// left out on purpose, which tells the gateway to compile it.
constexpr const char* kWapAccept[] = {"application/vnd.wap.wmlc",
                                      "application/vnd.wap.wmlscriptc",
                                      "image/vnd.wap.wbmp",
                                      "image/gif",
                                      "image/jpeg",
                                      "image/png"};

// What a fetch sends, worked out before the first datagram. The request serves both modes;
// connect_headers go into Connect and are used in a session alone.
struct Prepared {
  WspRequest request;
  HeaderList connect_headers;
};

// Sorts the caller's headers into the request and fills in defaults for what is absent: the WAP
// Accept types, the user agent from the options and the form type of a POST.
Prepared prepare(const std::string& url, const std::string& method, const HeaderList& headers, const std::string& body,
                 const FetchOptions& options) {
  Prepared prepared;
  WspRequest& request = prepared.request;
  request.method = method;
  request.uri = url;
  request.body = body;
  bool has_accept = false;
  for (const auto& [name, value] : headers) {
    // The content type has a field of its own in the request, so it is kept out of the header
    // list; if several are given, the last one counts.
    if (text::equals_ignoring_ascii_case(name, "Content-Type")) {
      request.content_type = value;
      continue;
    }
    has_accept = has_accept || text::equals_ignoring_ascii_case(name, "Accept");
    request.headers.emplace_back(name, value);
  }
  // One Accept header goes out per type. A single Accept from the caller, whatever its value,
  // replaces the whole list.
  if (!has_accept) {
    for (const char* type : kWapAccept) request.headers.emplace_back("Accept", type);
  }
  if (!options.user_agent.empty()) {
    request.headers.emplace_back("User-Agent", options.user_agent);
    prepared.connect_headers.emplace_back("User-Agent", options.user_agent);
  }
  // The form type is put in only where the caller gave none, and a GET is left without a content
  // type unless the headers had one.
  if (text::equals_ignoring_ascii_case(method, "POST") && request.content_type.empty()) {
    request.content_type = "application/x-www-form-urlencoded";
  }
  return prepared;
}

// The socket to the gateway, recording every datagram either way in the trace when there is one.
class Link {
 public:
  Link(UdpSocket& socket, const FetchOptions& options)
      : socket_(socket), trace_(options.trace), connectionless_(options.connectionless) {}

  std::optional<std::string> send(std::string_view datagram) {
    // Recorded before the socket is asked to send, so a datagram whose sending fails is in the
    // trace too.
    if (trace_) trace_->record(TraceDirection::sent, datagram, connectionless_);
    return socket_.send(datagram);
  }
  std::variant<std::string, UdpSocket::TimedOut, UdpSocket::Failed> receive(Clock::time_point deadline) {
    auto received = socket_.receive(deadline);
    // A time-out or a socket failure carries no datagram and leaves no entry.
    if (trace_) {
      if (const auto* datagram = std::get_if<std::string>(&received)) {
        trace_->record(TraceDirection::received, *datagram, connectionless_);
      }
    }
    return received;
  }

 private:
  UdpSocket& socket_;
  PduTrace* trace_;
  bool connectionless_;
};

// Meant for a transaction that has ended without a result. Outcomes other than an abort or a
// malformed PDU count as no answer, and the transaction's own text becomes the message.
FetchError error_of(const WtpInitiator& transaction) {
  switch (transaction.outcome()) {
    case WtpOutcome::kAborted: return {FetchErrorKind::kAborted, transaction.error()};
    case WtpOutcome::kMalformed: return {FetchErrorKind::kMalformed, transaction.error()};
    default: return {FetchErrorKind::kNoAnswer, transaction.error()};
  }
}

FetchError deadline_error(std::string_view what, const FetchOptions& options) {
  return {FetchErrorKind::kNoAnswer, "no answer from the gateway at " + options.gateway_host + " within " +
                                         std::to_string(options.timeout.count()) + " ms (" + std::string(what) + ")"};
}

// The WTP side of one session: runs transactions one after another on the socket, keeping
// the one before so that its result, resent by the gateway, is acknowledged again.
class Session {
 public:
  // Keeps references to the link and the options, which must outlive the session. The deadline is
  // a point in time shared by all its transactions, so a slow Connect leaves less time for the
  // method.
  Session(Link& socket, const FetchOptions& options, Clock::time_point deadline)
      : socket_(socket), options_(options), deadline_(deadline), tids_(options.first_tid.value_or(random_tid())) {}

  // The result of a class 2 transaction carrying user_data.
  std::variant<std::string, FetchError> transact(std::string user_data, std::string_view what) {
    // The WtpInitiator decides what to send and when it is finished; this loop does the waiting
    // and the socket work for it, passing in datagrams and timer expiries and sending what comes
    // back.
    auto transaction = std::make_unique<WtpInitiator>(tids_.next(), std::move(user_data), options_.timers);
    if (auto failed = send_all(transaction->start())) return *failed;
    // timer_starts is compared with the last count seen to learn that the transaction has started
    // its timer again. With an interval of 3000 ms begun at 0, a datagram at 1000 that does not
    // restart the timer leaves the end at 3000, while one that does moves it to 4000.
    unsigned armed = transaction->timer_starts();
    Clock::time_point timer_end = Clock::now() + interval();
    while (transaction->outcome() == WtpOutcome::kPending) {
      if (transaction->timer_starts() != armed) {
        armed = transaction->timer_starts();
        timer_end = Clock::now() + interval();
      }
      // The wait ends at the earlier of timer and deadline. While the timer is stopped, only the
      // deadline bounds it.
      const Clock::time_point wake = transaction->timer_running() ? std::min(timer_end, deadline_) : deadline_;
      auto received = socket_.receive(wake);
      if (auto* failed = std::get_if<UdpSocket::Failed>(&received)) {
        return FetchError{FetchErrorKind::kNetwork, failed->reason + " (" + std::string(what) + ")"};
      }
      if (std::holds_alternative<UdpSocket::TimedOut>(received)) {
        // A time-out can mean either limit. The deadline is tested first, so that nothing is
        // resent once the time for the fetch is over.
        if (Clock::now() >= deadline_) return deadline_error(what, options_);
        if (auto failed = send_all(transaction->on_timer())) return *failed;
        continue;
      }
      const std::string& datagram = std::get<std::string>(received);
      // A datagram of the running transaction drives it on. One of the transaction before is
      // answered by that one without touching the current state, and a datagram of neither is
      // dropped while the wait goes on.
      if (transaction->belongs_to(datagram)) {
        if (auto failed = send_all(transaction->on_datagram(datagram))) return *failed;
      } else if (previous_ && previous_->belongs_to(datagram)) {
        if (auto failed = send_all(previous_->on_datagram(datagram))) return *failed;
      }
    }
    // On failure previous_ keeps the last transaction that succeeded; it is replaced below once a
    // new one is done.
    if (transaction->outcome() != WtpOutcome::kDone) return error_of(*transaction);
    std::string result = transaction->result();
    previous_ = std::move(transaction);
    return result;
  }

  // A class 0 Invoke: sent once, never answered.
  void send_unconfirmed(std::string user_data) {
    // Takes a TID from the same sequence as the confirmed transactions. Both trailer flags are set
    // because the message is complete in this one packet. The result of send is not looked at, so
    // a failure here does not change the outcome of the fetch.
    const auto tid = tids_.next();
    socket_.send(encode_wtp(WtpInvoke{.tid = tid.value,
                                      .gtr = true,
                                      .ttr = true,
                                      .tid_new = tid.tid_new,
                                      .transaction_class = kWtpClass0,
                                      .user_data = std::move(user_data)}));
  }

 private:
  // The mask keeps the value in 0 to 32767: the top bit of a TID tells the responder's packets
  // from the initiator's, so it cannot be part of the number.
  static std::uint16_t random_tid() {
    std::random_device device;
    return static_cast<std::uint16_t>(device() & 0x7FFF);
  }
  Clock::duration interval() const { return std::chrono::milliseconds(options_.timers.retry_interval_ms); }

  // Sends in order and stops at the first failure; an empty list, when the transaction has nothing
  // to say, is a success.
  std::optional<FetchError> send_all(const std::vector<std::string>& datagrams) {
    for (const std::string& datagram : datagrams) {
      if (auto failed = socket_.send(datagram)) return FetchError{FetchErrorKind::kNetwork, *failed};
    }
    return std::nullopt;
  }

  Link& socket_;
  const FetchOptions& options_;
  Clock::time_point deadline_;
  TidSequence tids_;
  // Null until the first transaction has succeeded.
  std::unique_ptr<WtpInitiator> previous_;
};

FetchResponse response_of(WspReply reply) {
  return FetchResponse{.status = reply.status,
                       .content_type = std::move(reply.content_type),
                       .headers = std::move(reply.headers),
                       .body = std::move(reply.body)};
}

// Runs Connect, the method and Disconnect in that order. The session id needed by Disconnect comes
// from the reply to Connect, so a fetch that fails before that sends no Disconnect.
std::variant<FetchResponse, FetchError> fetch_in_session(Link& socket, const Prepared& prepared,
                                                         const FetchOptions& options, Clock::time_point deadline) {
  Session session(socket, options, deadline);
  auto connected = session.transact(
      encode_connect(WspConnect{.capabilities = {.client_sdu_size = kClientSduSize, .server_sdu_size = kClientSduSize},
                                .headers = prepared.connect_headers}),
      "Connect");
  if (auto* error = std::get_if<FetchError>(&connected)) return *error;
  const std::string& connect_result = std::get<std::string>(connected);
  auto reply = decode_connect_reply(connect_result);
  if (auto* error = std::get_if<WspDecodeError>(&reply)) {
    // Tells a refusal from garbage by the first byte: a Redirect or a Reply is a proper WSP answer
    // that opens no session, while an empty result or another type that failed to decode counts as
    // malformed.
    const bool well_formed_other =
        !connect_result.empty() && (connect_result[0] == static_cast<char>(WspPduType::kRedirect) ||
                                    connect_result[0] == static_cast<char>(WspPduType::kReply));
    return FetchError{well_formed_other ? FetchErrorKind::kRefused : FetchErrorKind::kMalformed,
                      "the gateway did not open a session: " + error->reason};
  }
  const std::uint32_t session_id = std::get<WspConnectReply>(reply).session_id;
  auto answered = session.transact(encode_request(prepared.request), prepared.request.method);
  // Sent before the answer is examined, so the session is closed at the gateway also when the
  // method failed or its reply does not decode.
  session.send_unconfirmed(encode_disconnect(session_id));
  if (auto* error = std::get_if<FetchError>(&answered)) return *error;
  auto decoded = decode_reply(std::get<std::string>(answered));
  if (auto* error = std::get_if<WspDecodeError>(&decoded)) {
    return FetchError{FetchErrorKind::kMalformed, "malformed WSP reply from the gateway: " + error->reason};
  }
  return response_of(std::move(std::get<WspReply>(decoded)));
}

// Without WTP there is no transaction to retransmit or acknowledge, so this function repeats the
// request itself and matches the answer by a TID of one byte in front of the WSP PDU.
std::variant<FetchResponse, FetchError> fetch_connectionless(Link& socket, const Prepared& prepared,
                                                             const FetchOptions& options, Clock::time_point deadline) {
  std::random_device device;
  const auto tid = static_cast<char>(device() & 0xFF);
  // Built once and sent unchanged each time, so an answer to any of the sendings has the TID
  // looked for.
  const std::string datagram = tid + encode_request(prepared.request);
  const auto interval = std::chrono::milliseconds(options.timers.retry_interval_ms);
  // The first sending is not a retransmission, hence <=: with max_retransmissions at 3, sent runs
  // from 0 to 3 and makes four sendings.
  for (int sent = 0; sent <= options.timers.max_retransmissions; ++sent) {
    if (auto failed = socket.send(datagram)) return FetchError{FetchErrorKind::kNetwork, *failed};
    // Fixed once per sending, so answers with another TID do not lengthen the wait.
    const Clock::time_point wake = std::min(Clock::now() + interval, deadline);
    for (;;) {
      auto received = socket.receive(wake);
      if (auto* failed = std::get_if<UdpSocket::Failed>(&received)) {
        return FetchError{FetchErrorKind::kNetwork, failed->reason};
      }
      // Leaves the inner loop alone; the outer one then checks the deadline and sends again.
      if (std::holds_alternative<UdpSocket::TimedOut>(received)) break;
      const std::string& answer = std::get<std::string>(received);
      // The shortest answer is the TID byte and a PDU type. The check comes before answer[0] is
      // read and before the TID is cut off.
      if (answer.size() < 2) {
        return FetchError{FetchErrorKind::kMalformed,
                          "malformed connectionless reply: " + std::to_string(answer.size()) + " bytes"};
      }
      if (answer[0] != tid) continue;  // the answer to an earlier request
      auto decoded = decode_reply(std::string_view(answer).substr(1));
      if (auto* error = std::get_if<WspDecodeError>(&decoded)) {
        return FetchError{FetchErrorKind::kMalformed, "malformed WSP reply from the gateway: " + error->reason};
      }
      return response_of(std::move(std::get<WspReply>(decoded)));
    }
    // When the deadline cut the wait short, the error names the time limit instead of the number
    // of sendings.
    if (Clock::now() >= deadline) return deadline_error(prepared.request.method, options);
  }
  return FetchError{
      FetchErrorKind::kNoAnswer,
      "no answer from the gateway after " + std::to_string(options.timers.max_retransmissions + 1) + " sendings"};
}

}  // namespace

std::variant<FetchResponse, FetchError> fetch(const std::string& url, const std::string& method,
                                              const HeaderList& headers, const std::string& body,
                                              const FetchOptions& options) {
  // Taken before the socket is opened, so the time spent on opening counts towards the timeout.
  const Clock::time_point deadline = Clock::now() + options.timeout;
  // A port given in the options wins in both modes; 0 selects 9200 for connectionless use and 9201
  // for a session.
  const std::uint16_t port = options.gateway_port
                                 ? options.gateway_port
                                 : (options.connectionless ? kConnectionlessPort : kConnectionOrientedPort);
  std::string error;
  auto socket = UdpSocket::open(options.gateway_host, port, error);
  if (!socket) return FetchError{FetchErrorKind::kNetwork, error};
  const Prepared prepared = prepare(url, method, headers, body, options);
  // Link holds a reference to the socket, which stays owned here until the chosen mode has
  // returned.
  Link link(*socket, options);
  if (options.connectionless) return fetch_connectionless(link, prepared, options, deadline);
  return fetch_in_session(link, prepared, options, deadline);
}

// The switch has no default, so a compiler can warn about a kind added without words; the last
// return serves a value outside the enumeration.
const char* describe(FetchErrorKind kind) {
  switch (kind) {
    case FetchErrorKind::kNoAnswer: return "no answer";
    case FetchErrorKind::kAborted: return "aborted";
    case FetchErrorKind::kMalformed: return "malformed PDU";
    case FetchErrorKind::kRefused: return "session refused";
    case FetchErrorKind::kNetwork: return "network error";
  }
  return "error";
}

}  // namespace lanyou::wsp
