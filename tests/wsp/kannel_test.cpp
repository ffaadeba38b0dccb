// The client and wml2html --gateway against the real Kannel gateway on loopback, with a
// loopback origin server behind it: decks over sessions and connectionless, compiled to WBXML
// and converted; a POST; the preset's User-Agent; cookies; a deck too large for one WTP
// message; and the gateway going away in the middle of a transaction.
#include "tests/wsp/kannel_gateway.h"
#include "tests/wsp/lossy_relay.h"

#include "deck/wbxml_decoder.h"
#include "settings/presets.h"
#include "tests/support/child_process.h"
#include "tests/support/origin_server.h"
#include "wsp/client.h"
#include "wsp/pdu_trace.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <variant>

namespace lanyou::wsp::kannel_tests {
namespace {

using namespace std::chrono_literals;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;

const std::string kWml2html = LANYOU_WML2HTML;

std::string escaped(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '&' ? std::string("&amp;") : std::string(1, c);
  return out;
}

// Twenty-odd kilobytes of deck: more than one WTP packet (Kannel's segments hold 1400 bytes).
std::string big_text(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) text += "Line " + std::to_string(i) + " of a long deck<br/>";
  return text;
}

Response wml(std::string body, test_support::HeaderList extra = {}) {
  Response response;
  response.headers = {{"Content-Type", "text/vnd.wap.wml"}};
  response.headers.insert(response.headers.end(), extra.begin(), extra.end());
  response.body = std::move(body);
  return response;
}

Response origin(const Request& request) {
  if (request.target == "/deck.wml") return wml(deck("Hello", "Hello through Kannel"));
  if (request.target == "/form") return wml(deck("Form", "got " + escaped(request.body)));
  if (request.target == "/set-cookie") return wml(deck("Set", "cookie set"), {{"Set-Cookie", "visit=42; Path=/"}});
  if (request.target == "/needs-cookie") return wml(deck("Cookie", "cookie [" + request.header("Cookie") + "]"));
  if (request.target == "/big.wml") return wml(deck("Big", big_text(400)));
  if (request.target == "/medium.wml") return wml(deck("Medium", big_text(120)));
  if (request.target == "/huge.png") {
    return Response{.headers = {{"Content-Type", "image/png"}}, .body = std::string(400000, 'x')};
  }
  if (request.target == "/slow.wml") {
    Response slow = wml(deck("Slow", "late"));
    slow.silence = 60s;
    return slow;
  }
  return Response{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "no such page"};
}

class KannelTest : public WithKannelGateway {
 protected:
  FetchOptions options(bool connectionless) const {
    FetchOptions options;
    options.connectionless = connectionless;
    options.user_agent = settings::kPresets[0].user_agent;
    options.timeout = 20s;
    options.timers = {.retry_interval_ms = 1000, .max_retransmissions = 8};
    return options;
  }

  // A fetch that must succeed with status 200 and a WBXML deck; the deck as WML text.
  std::string fetch_deck(const std::string& url, bool connectionless, const std::string& method = "GET",
                         const HeaderList& headers = {}, const std::string& body = {}) {
    return fetch_deck_with(options(connectionless), url, method, headers, body);
  }

  std::string fetch_deck_with(const FetchOptions& options, const std::string& url, const std::string& method = "GET",
                              const HeaderList& headers = {}, const std::string& body = {}) {
    const auto fetched = fetch(url, method, headers, body, options);
    if (const auto* error = std::get_if<FetchError>(&fetched)) {
      ADD_FAILURE() << url << ": " << error->message << "\n" << gateway_->logs();
      return {};
    }
    const auto& response = std::get<FetchResponse>(fetched);
    EXPECT_EQ(response.status, 200) << url;
    EXPECT_TRUE(response.content_type.starts_with("application/vnd.wap.wmlc")) << response.content_type;
    last_headers_ = response.headers;
    const auto decoded = deck::decode_wbxml(response.body);
    if (const auto* error = std::get_if<deck::WbxmlError>(&decoded)) {
      ADD_FAILURE() << url << ": " << error->reason << "\n" << response.content_type << "\n" << response.body;
      return {};
    }
    return std::get<std::string>(decoded);
  }

  OriginServer origin_{origin};
  HeaderList last_headers_;
};

const bool kModes[] = {false, true};  // a session on 9201, then connectionless on 9200

TEST_F(KannelTest, DeckArrivesAsWbxmlOverBothModesAndConverts) {
  for (const bool connectionless : kModes) {
    SCOPED_TRACE(connectionless ? "connectionless" : "session");
    EXPECT_NE(fetch_deck(origin_.url("/deck.wml"), connectionless).find("<p>Hello through Kannel</p>"),
              std::string::npos);

    std::vector<std::string> argv{kWml2html, "--gateway", "127.0.0.1", origin_.url("/deck.wml")};
    if (connectionless) argv.insert(argv.begin() + 3, "--connectionless");
    const auto converted = test_support::run_process(argv, 30s);
    EXPECT_EQ(converted.exit_code, 0) << converted.err;
    EXPECT_NE(converted.out.find("<title>Hello</title>"), std::string::npos) << converted.out;
    EXPECT_NE(converted.out.find("<body><p>Hello through Kannel</p></body>"), std::string::npos) << converted.out;
    EXPECT_NE(converted.out.find("<script type=\"application/x-lanyou-wml-deck\" nonce=\""), std::string::npos)
        << "the deck for the page runtime";

    argv.insert(argv.begin() + 1, "--raw");
    const auto raw = test_support::run_process(argv, 30s);
    EXPECT_EQ(raw.exit_code, 0) << raw.err;
    EXPECT_NE(raw.out.find("<card id=\"c\" title=\"Hello\"><p>Hello through Kannel</p></card>"), std::string::npos)
        << raw.out;
  }
  // Every request reached the origin with the first preset's User-Agent, the client's own and
  // wml2html's alike, and with the client's Accept list.
  const auto requests = origin_.requests();
  ASSERT_EQ(requests.size(), 6u);
  for (const Request& request : requests) {
    EXPECT_EQ(request.header("User-Agent"), settings::kPresets[0].user_agent);
    // The Accept fields as coded by the client, decoded by Kannel (which adds the text types it
    // compiles from).
    EXPECT_TRUE(request.header("Accept").starts_with("application/vnd.wap.wmlc, application/vnd.wap.wmlscriptc"))
        << request.header("Accept");
  }
}

TEST_F(KannelTest, PostCarriesItsBodyAndType) {
  for (const bool connectionless : kModes) {
    SCOPED_TRACE(connectionless ? "connectionless" : "session");
    const std::string wml = fetch_deck(origin_.url("/form"), connectionless, "POST",
                                       {{"Content-Type", "application/x-www-form-urlencoded"}}, "name=lan&n=1");
    EXPECT_NE(wml.find("got name=lan&amp;n=1"), std::string::npos) << wml;
    const Request request = origin_.requests().back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.body, "name=lan&n=1");
    EXPECT_TRUE(request.header("Content-Type").starts_with("application/x-www-form-urlencoded"))
        << request.header("Content-Type");
  }
}

TEST_F(KannelTest, CookieFromTheOriginComesBack) {
  // Kannel keeps the cookies of a session itself and answers with them on the next request
  // of that session; one fetch is one session, so the client carries the cookie over.
  fetch_deck(origin_.url("/set-cookie"), false);
  std::string cookie;
  for (const auto& [name, value] : last_headers_) {
    if (name == "Set-Cookie") cookie = value.substr(0, value.find(';'));
  }
  ASSERT_EQ(cookie, "visit=42") << "Set-Cookie reaches the phone";
  const std::string wml = fetch_deck(origin_.url("/needs-cookie"), false, "GET", {{"Cookie", cookie}});
  EXPECT_NE(wml.find("cookie [visit=42]"), std::string::npos) << wml;
}

TEST_F(KannelTest, DeckLargerThanOneMessageArrivesInSegments) {
  const std::string wml = fetch_deck(origin_.url("/big.wml"), false);
  EXPECT_NE(wml.find("Line 0 of a long deck<br/>"), std::string::npos);
  EXPECT_NE(wml.find("Line 399 of a long deck<br/></p>"), std::string::npos) << wml.size();
  // Kannel's own log shows it sent the result in segments.
  EXPECT_TRUE(gateway_->logged("continue_sar_result")) << gateway_->logs();
}

TEST_F(KannelTest, PagesArriveThroughALinkThatLosesAndReordersAFifthOfTheDatagrams) {
  // Kannel resends a result only after its own retry interval (seven seconds), so a lost
  // result costs that long; the client's deadline leaves room for several.
  int dropped = 0, reordered = 0;
  for (const bool connectionless : kModes) {
    SCOPED_TRACE(connectionless ? "connectionless" : "session");
    LossyRelay relay(connectionless ? kConnectionlessPort : kConnectionOrientedPort, 0.2, 0.2, 20270102);
    FetchOptions lossy = options(connectionless);
    lossy.gateway_port = relay.port();
    lossy.timeout = 50s;
    lossy.timers = {.retry_interval_ms = 500, .max_retransmissions = 40};
    for (int page = 0; page < 3; ++page) {
      EXPECT_NE(fetch_deck_with(lossy, origin_.url("/deck.wml")).find("<p>Hello through Kannel</p>"),
                std::string::npos);
    }
    if (!connectionless) {
      // Four segments in two groups.
      EXPECT_NE(fetch_deck_with(lossy, origin_.url("/medium.wml")).find("Line 119 of a long deck<br/></p>"),
                std::string::npos);
    }
    dropped += relay.dropped();
    reordered += relay.reordered();
  }
  EXPECT_GT(dropped, 0) << "the relay lost nothing";
  EXPECT_GT(reordered, 0) << "the relay reordered nothing";
  std::cout << "lossy link: " << dropped << " datagrams dropped, " << reordered << " held back\n";
}

TEST_F(KannelTest, ReplyLargerThanTheClientTakesIsRefusedOrLost) {
  // In a session Kannel answers an entity larger than the client's announced SDU size
  // (350 000 bytes here) with 502 and no body. Connectionless it has no such size and sends
  // nothing, as no UDP datagram holds 400 000 bytes: the client runs out of retries.
  const auto refused = fetch(origin_.url("/huge.png"), "GET", {}, {}, options(false));
  ASSERT_TRUE(std::holds_alternative<FetchResponse>(refused)) << std::get<FetchError>(refused).message;
  EXPECT_EQ(std::get<FetchResponse>(refused).status, 502);
  EXPECT_EQ(std::get<FetchResponse>(refused).body, "");

  FetchOptions connectionless = options(true);
  connectionless.timers = {.retry_interval_ms = 1000, .max_retransmissions = 2};
  const auto lost = fetch(origin_.url("/huge.png"), "GET", {}, {}, connectionless);
  ASSERT_TRUE(std::holds_alternative<FetchError>(lost));
  EXPECT_EQ(std::get<FetchError>(lost).kind, FetchErrorKind::kNoAnswer);
  EXPECT_EQ(std::get<FetchError>(lost).message, "no answer from the gateway after 3 sendings");
}

TEST_F(KannelTest, TidVerificationAndTheWrapAreAnswered) {
  // Through one relay every session comes from the same address, whose last TID Kannel keeps:
  // a TID below it, and one far above it, make Kannel verify the TID; the TID after 0x7FFF
  // wraps to 0 with the TIDnew flag, which makes it verify again. Each page still arrives.
  LossyRelay relay(kConnectionOrientedPort, 0, 0, 1);
  FetchOptions through = options(false);
  through.gateway_port = relay.port();
  for (const std::uint16_t first_tid : {1000, 500, 0x7FFF}) {
    SCOPED_TRACE(first_tid);
    through.first_tid = first_tid;
    EXPECT_NE(fetch_deck_with(through, origin_.url("/deck.wml")).find("<p>Hello through Kannel</p>"),
              std::string::npos);
  }
  EXPECT_TRUE(gateway_->logged("WTP_TID: tid out of the window")) << gateway_->logs();
  EXPECT_TRUE(gateway_->logged("WTP_TID: tid_new flag on")) << gateway_->logs();
}

// The WSP PDUs of a trace in order, each with its direction: "> Connect", "< Reply", ...
std::vector<std::string> wsp_sequence(const std::vector<TracedPdu>& trace) {
  std::vector<std::string> sequence;
  for (const TracedPdu& pdu : trace) {
    if (!pdu.wsp.empty() && !pdu.retransmission) {
      sequence.push_back((pdu.direction == TraceDirection::sent ? "> " : "< ") + pdu.wsp);
    }
  }
  return sequence;
}

TEST_F(KannelTest, TraceShowsEachPduOfTheSessionAndFlagsRetransmissions) {
  PduTrace trace;
  std::vector<std::string> heard;
  trace.subscribe([&](const TracedPdu& pdu) { heard.push_back(describe(pdu)); });
  FetchOptions traced = options(false);
  traced.trace = &trace;
  EXPECT_NE(fetch_deck_with(traced, origin_.url("/deck.wml")).find("<p>Hello through Kannel</p>"), std::string::npos);
  const std::vector<TracedPdu> clean = trace.entries();
  EXPECT_EQ(wsp_sequence(clean),
            (std::vector<std::string>{"> Connect", "< ConnectReply", "> Get", "< Reply", "> Disconnect"}));
  EXPECT_EQ(heard.size(), clean.size()) << "the subscriber heard every PDU";
  // Each Result is acknowledged under its TID; a clean link resends nothing.
  for (std::size_t i = 0; i < clean.size(); ++i) {
    SCOPED_TRACE(describe(clean[i]));
    EXPECT_FALSE(clean[i].retransmission);
    EXPECT_TRUE(clean[i].error.empty());
    if (clean[i].wtp != "Result") continue;
    ASSERT_LT(i + 1, clean.size());
    EXPECT_EQ(clean[i + 1].wtp, "Ack");
    EXPECT_EQ(clean[i + 1].direction, TraceDirection::sent);
    EXPECT_EQ(*clean[i + 1].tid | kTidDirectionBit, *clean[i].tid);
  }
  const TracedPdu& get = clean[3];
  ASSERT_EQ(get.wsp, "Get");
  EXPECT_EQ(get.uri, origin_.url("/deck.wml"));
  EXPECT_NE(std::find(get.headers.begin(), get.headers.end(),
                      std::pair<std::string, std::string>{"User-Agent", settings::kPresets[0].user_agent}),
            get.headers.end());
  const auto reply = std::find_if(clean.begin(), clean.end(), [](const TracedPdu& pdu) { return pdu.wsp == "Reply"; });
  EXPECT_EQ(reply->status, 200);
  EXPECT_TRUE(reply->content_type.starts_with("application/vnd.wap.wmlc")) << reply->content_type;

  // A segmented result: its packets carry their sequence numbers, and the group's
  // acknowledgement the number of its last.
  trace.clear();
  fetch_deck_with(traced, origin_.url("/medium.wml"));
  std::vector<int> segments, acked_groups;
  for (const TracedPdu& pdu : trace.entries()) {
    if (pdu.wtp == "SegmentedResult") segments.push_back(*pdu.psn);
    if (pdu.wtp == "Ack" && pdu.psn) acked_groups.push_back(*pdu.psn);
  }
  ASSERT_FALSE(segments.empty()) << "the deck came in one packet";
  for (std::size_t i = 0; i < segments.size(); ++i) EXPECT_EQ(segments[i], static_cast<int>(i + 1));
  EXPECT_FALSE(acked_groups.empty());

  // Through a link that loses a third of the datagrams, what is sent again is flagged, and what
  // the client sends again is the same PDU as one it sent before.
  LossyRelay relay(kConnectionOrientedPort, 0.3, 0, 20270102);
  FetchOptions lossy = traced;
  lossy.gateway_port = relay.port();
  lossy.timeout = 50s;
  lossy.timers = {.retry_interval_ms = 500, .max_retransmissions = 40};
  trace.clear();
  for (int page = 0; page < 3; ++page) fetch_deck_with(lossy, origin_.url("/deck.wml"));
  const std::vector<TracedPdu> lossy_trace = trace.entries();
  int flagged = 0;
  for (std::size_t i = 0; i < lossy_trace.size(); ++i) {
    if (!lossy_trace[i].retransmission) continue;
    ++flagged;
    if (lossy_trace[i].direction == TraceDirection::received) continue;  // its first copy may be the lost one
    const bool repeats = std::any_of(
        lossy_trace.begin(), lossy_trace.begin() + static_cast<std::ptrdiff_t>(i), [&](const TracedPdu& earlier) {
          return earlier.direction == lossy_trace[i].direction && earlier.tid == lossy_trace[i].tid &&
                 earlier.wtp == lossy_trace[i].wtp && earlier.psn == lossy_trace[i].psn;
        });
    EXPECT_TRUE(repeats) << describe(lossy_trace[i]);
  }
  EXPECT_GT(relay.dropped(), 0);
  EXPECT_GT(flagged, 0) << relay.dropped() << " datagrams lost, none sent again";

  // wml2html --trace prints one line for each PDU on standard error.
  const auto printed = test_support::run_process(
      {kWml2html, "--gateway", "127.0.0.1", "--trace", "--raw", origin_.url("/deck.wml")}, 30s);
  EXPECT_EQ(printed.exit_code, 0) << printed.err;
  EXPECT_NE(printed.out.find("Hello through Kannel"), std::string::npos);
  for (const std::string& line : std::vector<std::string>{
           " > Invoke tid=", " Connect [User-Agent: ", " < Result tid=0x", " ConnectReply",
           " Get " + origin_.url("/deck.wml"), " Reply 200 application/vnd.wap.wmlc", " > Ack tid=", " Disconnect"}) {
    EXPECT_NE(printed.err.find(line), std::string::npos) << line << "\n" << printed.err;
  }
}

// The gateway goes away while the origin is still answering: all of it (the UDP port closes,
// which the system reports at the next resend, unless the gateway aborts the transaction as it
// stops), or its WAP box only (the port stays open and nothing answers, so the retries run out).
class KannelStoppedTest : public KannelTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KannelStoppedTest, GatewayStoppedMidTransactionGivesAnErrorWithinTheDeadline) {
  const bool whole_gateway = GetParam();
  FetchOptions quick = options(false);
  quick.timeout = 8s;
  quick.timers = {.retry_interval_ms = 300, .max_retransmissions = 8};
  auto pending = std::async(std::launch::async, [&] { return fetch(origin_.url("/slow.wml"), "GET", {}, {}, quick); });
  const auto until = std::chrono::steady_clock::now() + 15s;
  while (origin_.requests().empty() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
  ASSERT_FALSE(origin_.requests().empty()) << "the request never reached the origin\n" << gateway_->logs();
  if (whole_gateway) {
    gateway_->stop();
  } else {
    gateway_->stop_wapbox();
  }
  ASSERT_EQ(pending.wait_for(12s), std::future_status::ready) << "the fetch hangs";
  const auto fetched = pending.get();
  ASSERT_TRUE(std::holds_alternative<FetchError>(fetched));
  const FetchError& error = std::get<FetchError>(fetched);
  if (whole_gateway) {
    // A gateway told to stop may still abort what it holds before its port closes; either way the
    // fetch ends with what happened.
    if (error.kind == FetchErrorKind::kAborted) {
      EXPECT_TRUE(error.message.starts_with("the gateway aborted the transaction")) << error.message;
    } else {
      EXPECT_EQ(error.kind, FetchErrorKind::kNetwork) << error.message;
      EXPECT_EQ(error.message, "nothing listens at the gateway's port (connection refused) (GET)");
    }
  } else {
    EXPECT_EQ(error.kind, FetchErrorKind::kNoAnswer) << error.message;
    EXPECT_TRUE(error.message.ends_with(" after 9 sendings")) << error.message;
  }
}

INSTANTIATE_TEST_SUITE_P(WholeOrWapboxOnly, KannelStoppedTest, ::testing::Bool());

}  // namespace
}  // namespace lanyou::wsp::kannel_tests
