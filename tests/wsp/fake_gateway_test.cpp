// The client against a fake gateway on loopback that answers garbage, aborts or stays silent:
// each ends the fetch with an error that names what failed, within the deadline, no crash.
#include "tests/wsp/fake_gateway.h"

#include "tests/support/child_process.h"
#include "wsp/client.h"
#include "wsp/wsp_pdu.h"
#include "wsp/wtp_pdu.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <variant>

namespace lanyou::wsp::fake_gateway_tests {
namespace {

using namespace std::chrono_literals;
using Answer = FakeGateway::Answer;

// Runs the client's fetch against scripted gateway answers and checks the error or response it
// ends with; the last test runs the wml2html program instead. Answers that need the transaction
// take it with invoke_of and wrap their data with result_for, while session_answering also gets
// the client past its Connect, so that a bad reply meets the method. Answers run on the gateway's
// thread, so state they share with a test must be atomic or read only after the gateway is
// destroyed.
std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

// A class 2 Invoke's TID and user data; nothing for any other datagram (the client's Acks).
std::optional<std::pair<std::uint16_t, std::string>> invoke_of(std::string_view datagram) {
  const auto decoded = decode_wtp(datagram);
  if (!std::holds_alternative<WtpPdu>(decoded)) return std::nullopt;
  const auto* invoke = std::get_if<WtpInvoke>(&std::get<WtpPdu>(decoded));
  if (!invoke || invoke->transaction_class != kWtpClass2) return std::nullopt;
  return std::pair{invoke->tid, invoke->user_data};
}

// Sets the direction bit because a response travels opposite to the Invoke; the rest of the
// client's TID is kept, which ties the Result to its transaction.
std::string result_for(std::uint16_t tid, std::string user_data) {
  return encode_wtp(WtpResult{.tid = static_cast<std::uint16_t>(tid | kTidDirectionBit), .user_data = user_data});
}

// A gateway that opens sessions and answers every method with `reply` as the Result.
Answer session_answering(std::string reply) {
  return [reply](std::string_view datagram) -> std::vector<std::string> {
    const auto invoke = invoke_of(datagram);
    if (!invoke) return {};
    // The first byte of the user data is the PDU type. The empty check guards the read of byte 0;
    // an empty Invoke gets the method's reply.
    if (!invoke->second.empty() && invoke->second[0] == static_cast<char>(WspPduType::kConnect)) {
      return {result_for(invoke->first, bytes({0x02, 0x05, 0x00, 0x00}))};
    }
    return {result_for(invoke->first, reply)};
  };
}

TEST(WspFakeGateway, MalformedAnswersAndSilenceGiveClearErrors) {
  struct Case {
    const char* name;
    bool connectionless;
    Answer answer;
    FetchErrorKind kind;
    const char* message;
  };
  // Numbers in the messages follow from the bytes sent: 0xFF holds the PDU type in bits 3 to 6,
  // which gives 15; the Reply 0x04 0x20 0x7F 0x94 announces 127 bytes of headers with one left;
  // status 0x7E is 126.
  const Case cases[] = {
      {"garbage instead of WTP", false, [](std::string_view) { return std::vector<std::string>{"\xff\xff\xff\xff"}; },
       FetchErrorKind::kMalformed, "malformed WTP PDU from the gateway: unknown WTP PDU type 15"},
      {"a Result that is no ConnectReply", false,
       [](std::string_view d) {
         const auto invoke = invoke_of(d);
         return invoke ? std::vector<std::string>{result_for(invoke->first, "\x99garbage")}
                       : std::vector<std::string>{};
       },
       FetchErrorKind::kMalformed, "the gateway did not open a session: ConnectReply expected, got unknown PDU (0x99)"},
      {"a Reply whose headers run past its end", false, session_answering(bytes({0x04, 0x20, 0x7F, 0x94})),
       FetchErrorKind::kMalformed, "malformed WSP reply from the gateway: Reply: headers runs past the end"},
      {"a Reply with a broken content type", false, session_answering(bytes({0x04, 0x20, 0x02, 0x1F, 0xFF})),
       FetchErrorKind::kMalformed, "malformed WSP reply from the gateway: Reply content type"},
      {"an abort", false,
       [](std::string_view d) {
         const auto invoke = invoke_of(d);
         if (!invoke) return std::vector<std::string>{};
         return std::vector<std::string>{
             encode_wtp(WtpAbort{.tid = static_cast<std::uint16_t>(invoke->first | kTidDirectionBit),
                                 .type = WtpAbortType::kProvider,
                                 .reason = 7})};
       },
       FetchErrorKind::kAborted, "the gateway aborted the transaction: provider abort CAPTEMPEXCEEDED (7)"},
      {"silence", false, [](std::string_view) { return std::vector<std::string>{}; }, FetchErrorKind::kNoAnswer,
       "no answer from the gateway to transaction"},
      {"a connectionless reply of one byte", true, [](std::string_view) { return std::vector<std::string>{"\x01"}; },
       FetchErrorKind::kMalformed, "malformed connectionless reply: 1 bytes"},
      {"a connectionless reply with an unassigned status", true,
       [](std::string_view d) {
         // A connectionless datagram starts with a one-byte transaction id; echoing the client's
         // makes this reply its answer, so the status byte is what fails.
         return std::vector<std::string>{std::string(1, d[0]) + bytes({0x04, 0x7E, 0x00})};
       },
       FetchErrorKind::kMalformed, "malformed WSP reply from the gateway: Reply: unassigned status byte 126"},
      {"connectionless silence", true, [](std::string_view) { return std::vector<std::string>{}; },
       FetchErrorKind::kNoAnswer, "no answer from the gateway after 4 sendings"},
  };
  for (const Case& c : cases) {
    FakeGateway gateway(c.answer);
    FetchOptions options;
    options.gateway_port = gateway.port();
    options.connectionless = c.connectionless;
    options.timeout = 10s;
    // One sending and 3 resends make the 4 that the connectionless silence case names. The 10 s
    // leave ample time for them, so silence ends because the resends run out and not by the
    // deadline, which has another message.
    options.timers = {.retry_interval_ms = 100, .max_retransmissions = 3};
    const auto fetched = fetch("http://127.0.0.1:1/deck.wml", "GET", {}, {}, options);
    ASSERT_TRUE(std::holds_alternative<FetchError>(fetched)) << c.name;
    const FetchError& error = std::get<FetchError>(fetched);
    EXPECT_EQ(error.kind, c.kind) << c.name << ": " << error.message;
    EXPECT_TRUE(error.message.starts_with(c.message)) << c.name << ": " << error.message;
  }
}

TEST(WspFakeGateway, InvokesAreResentUntilAnsweredAndDuplicateResultsCountOnce) {
  // The gateway ignores the first two sendings of each Invoke, answers the third (marked as a
  // resend) twice over, and counts the client's acknowledgements.
  std::map<std::uint16_t, int> sendings;
  // Atomic because the test polls it while the gateway's thread counts; the map above is not, and
  // is read only once that thread has ended.
  std::atomic<int> acks{0};
  auto gateway = std::make_unique<FakeGateway>([&](std::string_view datagram) -> std::vector<std::string> {
    const auto decoded = decode_wtp(datagram);
    if (!std::holds_alternative<WtpPdu>(decoded)) return {};
    if (std::holds_alternative<WtpAck>(std::get<WtpPdu>(decoded))) ++acks;
    const auto* invoke = std::get_if<WtpInvoke>(&std::get<WtpPdu>(decoded));
    // The order counts: ++sendings is reached only for a class 2 Invoke, so Acks never add an
    // entry. Sendings 1 and 2 stop at the < 3 test, and the third passes only with its RID set.
    // Without it the gateway stays silent, and a fourth sending would break the count of 3 checked
    // below.
    if (!invoke || invoke->transaction_class != kWtpClass2 || ++sendings[invoke->tid] < 3 || !invoke->rid) return {};
    const bool connect = invoke->user_data[0] == static_cast<char>(WspPduType::kConnect);
    const std::string reply = connect ? bytes({0x02, 0x05, 0x00, 0x00}) : bytes({0x04, 0x20, 0x01, 0x83}) + "page";
    const std::string result = result_for(invoke->tid, reply);
    std::string resent = result;
    resent[0] = static_cast<char>(resent[0] | 0x01);  // RID
    return {result, resent};
  });
  FetchOptions options;
  options.gateway_port = gateway->port();
  options.timeout = 10s;
  options.timers = {.retry_interval_ms = 50, .max_retransmissions = 3};
  const auto fetched = fetch("http://127.0.0.1:1/", "GET", {}, {}, options);
  ASSERT_TRUE(std::holds_alternative<FetchResponse>(fetched)) << std::get<FetchError>(fetched).message;
  EXPECT_EQ(std::get<FetchResponse>(fetched).status, 200);
  EXPECT_EQ(std::get<FetchResponse>(fetched).content_type, "text/plain");
  EXPECT_EQ(std::get<FetchResponse>(fetched).body, "page");
  // The Connect's result is acknowledged, and again when it comes resent during the Get; the
  // Get's result once (the fetch is over when its resend comes).
  const auto until = std::chrono::steady_clock::now() + 5s;
  while (acks < 3 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(5ms);
  // Joins the gateway's thread, so that the plain map can be read without a race and the ack count
  // is final. Done before the wait above, it could lose acks still on their way.
  gateway.reset();
  EXPECT_EQ(acks, 3);
  // One entry for the Connect's TID and one for the Get's; a resend under a new TID would add
  // another.
  ASSERT_EQ(sendings.size(), 2u);
  for (const auto& [tid, count] : sendings) EXPECT_EQ(count, 3) << tid;
}

TEST(WspFakeGateway, DeadlineEndsAWaitForAResultThatNeverComes) {
  // The gateway holds the transaction on and then says nothing more: the deadline ends it.
  FakeGateway gateway([](std::string_view d) {
    const auto invoke = invoke_of(d);
    if (!invoke) return std::vector<std::string>{};
    // A bare Ack tells the client that its Invoke arrived but gives no result, so resending stops
    // and only the deadline is left to end the fetch.
    return std::vector<std::string>{
        encode_wtp(WtpAck{.tid = static_cast<std::uint16_t>(invoke->first | kTidDirectionBit)})};
  });
  FetchOptions options;
  options.gateway_port = gateway.port();
  options.timeout = 500ms;
  const auto fetched = fetch("http://127.0.0.1:1/", "GET", {}, {}, options);
  ASSERT_TRUE(std::holds_alternative<FetchError>(fetched));
  EXPECT_EQ(std::get<FetchError>(fetched).kind, FetchErrorKind::kNoAnswer);
  EXPECT_EQ(std::get<FetchError>(fetched).message, "no answer from the gateway at 127.0.0.1 within 500 ms (Connect)");
  // The count covers any datagram, not just Invokes, so 1 also shows that nothing else from the
  // client had arrived by then.
  EXPECT_EQ(gateway.received(), 1) << "a held-on Invoke is not resent";
}

TEST(WspFakeGateway, ClosedGatewayPortIsANetworkError) {
  std::uint16_t closed_port = 0;
  {
    // The temporary gateway lives until the end of this statement: port() is read first, then the
    // destructor closes the socket and leaves a port number without its listener.
    closed_port = FakeGateway([](std::string_view) { return std::vector<std::string>{}; }).port();
  }
  FetchOptions options;
  options.gateway_port = closed_port;
  options.timers = {.retry_interval_ms = 100, .max_retransmissions = 3};
  const auto fetched = fetch("http://127.0.0.1:1/", "GET", {}, {}, options);
  ASSERT_TRUE(std::holds_alternative<FetchError>(fetched));
  // The kernel refuses a datagram to a closed loopback port, which lets the client tell this from
  // a silent gateway, where the kind is kNoAnswer.
  EXPECT_EQ(std::get<FetchError>(fetched).kind, FetchErrorKind::kNetwork) << std::get<FetchError>(fetched).message;
}

TEST(Wml2htmlGateway, FailuresAreOneLineOnStandardError) {
  FakeGateway garbage([](std::string_view) { return std::vector<std::string>{"\xff\xff\xff\xff"}; });
  const std::string garbage_at = "127.0.0.1:" + std::to_string(garbage.port());
  struct Case {
    std::vector<std::string> arguments;
    int exit_code;
    const char* says;
  };
  // Exit code 1 stands for a failed fetch, 2 for a refused command line. The first text stops
  // before the address, whose port is known only at run time. In the last case --trace is refused
  // although --gateway is there, because no URL is given.
  const Case cases[] = {
      {{"--gateway", garbage_at, "http://127.0.0.1:1/"}, 1, "wml2html: http://127.0.0.1:1/ through " /* address */},
      {{"--gateway", "127.0.0.1:x", "http://127.0.0.1:1/"},
       2,
       "wml2html: --gateway needs HOST[:PORT], not 127.0.0.1:x"},
      {{"--gateway", "", "http://127.0.0.1:1/"}, 2, "wml2html: --gateway needs HOST[:PORT], not "},
      {{"--gateway", "127.0.0.1"}, 2, "wml2html: --gateway needs one URL"},
      {{"--raw", "page.wml"}, 2, "wml2html: --connectionless and --raw go with --gateway"},
      {{"--trace", "page.wml"}, 2, "wml2html: --trace goes with --gateway URL"},
      {{"--proxy", "0", "--gateway", "127.0.0.1", "--trace"}, 2, "wml2html: --trace goes with --gateway URL"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> argv{LANYOU_WML2HTML};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto run = test_support::run_process(argv, 20s);
    EXPECT_EQ(run.exit_code, c.exit_code) << testing::PrintToString(c.arguments) << run.err;
    // A prefix can't show that the text is a single line; the exact comparison after the loop
    // does, for the failed fetch.
    EXPECT_TRUE(run.err.starts_with(c.says)) << run.err;
    EXPECT_EQ(run.out, "");
  }
  const auto run = test_support::run_process({LANYOU_WML2HTML, "--gateway", garbage_at, "http://127.0.0.1:1/"}, 20s);
  EXPECT_EQ(run.err, "wml2html: http://127.0.0.1:1/ through " + garbage_at +
                         ": malformed PDU: malformed WTP PDU from the gateway: unknown WTP PDU type 15\n");
}

}  // namespace
}  // namespace lanyou::wsp::fake_gateway_tests
