// The trace's decoding of each kind of datagram into one log line, and its bound.
#include "wsp/pdu_trace.h"
#include "wsp/wsp_pdu.h"
#include "wsp/wtp_pdu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lanyou::wsp {
namespace {

// The line without its time, which varies.
std::string line_of(TraceDirection direction, const std::string& datagram, bool connectionless) {
  // Everything up to and including the first " ms " is cut off; the 4 is the length of that
  // separator.
  const std::string line = describe(decode_traced_pdu(direction, datagram, connectionless));
  return line.substr(line.find(" ms ") + 4);
}

TEST(PduTrace, EachPduIsOneLine) {
  const std::string get = encode_request({.uri = "http://a/b.wml", .headers = {{"User-Agent", "Nokia"}}});
  // The literal is split before "deck" because d, e and c are hex digits and would be read as part
  // of the \x94 escape. The reply is 8 bytes long, which the byte counts below build on.
  const std::string reply = std::string("\x04\x20\x01\x94", 4) + "deck";  // 200, application/vnd.wap.wmlc
  struct Case {
    TraceDirection direction;
    std::string datagram;
    bool connectionless;
    std::string line;
  };
  // The byte counts cover the whole datagram, WTP header included: 4 + get.size() for the Invoke,
  // 3 + 8 = 11 for the Result, and 1 + 8 = 9 connectionless, where a single TID byte stands in
  // front. The last case needs an explicit length because it contains a zero byte; its first byte
  // 0x7f holds the type in bits 3 to 6, which gives 15, and the undecodable datagram still yields
  // a line, with its error at the end.
  const Case cases[] = {
      {TraceDirection::sent, encode_wtp(WtpInvoke{.tid = 0x12, .rid = true, .user_data = get}), false,
       "> Invoke tid=0x0012 RID Get http://a/b.wml [User-Agent: Nokia] (" + std::to_string(4 + get.size()) + " bytes)"},
      {TraceDirection::received, encode_wtp(WtpResult{.tid = 0x8012, .gtr = false, .ttr = false, .user_data = reply}),
       false, "< Result tid=0x8012 Reply 200 application/vnd.wap.wmlc (11 bytes)"},
      {TraceDirection::received, encode_wtp(WtpResult{.tid = 0x8012, .gtr = true, .ttr = false, .rid = true, .psn = 2}),
       false, "< SegmentedResult tid=0x8012 RID psn=2 GTR (4 bytes)"},
      {TraceDirection::sent, encode_wtp(WtpAck{.tid = 0x12, .psn = 2}), false, "> Ack tid=0x0012 psn=2 (5 bytes)"},
      {TraceDirection::received, encode_wtp(WtpAck{.tid = 0x8012, .tid_flag = true}), false,
       "< Ack tid=0x8012 TIDve (3 bytes)"},
      {TraceDirection::sent, encode_wtp(WtpNegativeAck{.tid = 0x12, .missing = {1, 3}}), false,
       "> NegativeAck tid=0x0012 missing 1 3 (6 bytes)"},
      {TraceDirection::received, encode_wtp(WtpAbort{.tid = 0x8012, .reason = 8}), false,
       "< Abort tid=0x8012 provider abort NORESPONSE (8) (4 bytes)"},
      {TraceDirection::sent,
       encode_wtp(WtpInvoke{.tid = 0x13, .transaction_class = 0, .user_data = encode_disconnect(7)}), false,
       "> Invoke tid=0x0013 Disconnect (6 bytes)"},
      {TraceDirection::received, "\x2a" + reply, true,
       "< WSP/CL tid=0x2a Reply 200 application/vnd.wap.wmlc (9 bytes)"},
      {TraceDirection::received, std::string("\x7f\x00\x01", 3), false,
       "< WTP? (3 bytes) error: WTP: unknown WTP PDU type 15"},
  };
  for (const Case& c : cases) EXPECT_EQ(line_of(c.direction, c.datagram, c.connectionless), c.line);
}

TEST(PduTrace, KeepsTheNewestAndTellsSubscribersUntilTheyLeave) {
  // Room for two entries, so the third record below pushes out the Invoke.
  PduTrace trace(2);
  std::vector<std::string> heard;
  const auto id = trace.subscribe([&](const TracedPdu& pdu) { heard.push_back(pdu.wtp); });
  trace.record(TraceDirection::sent, encode_wtp(WtpInvoke{.tid = 1}), false);
  trace.record(TraceDirection::received, encode_wtp(WtpResult{.tid = 0x8001}), false);
  // Leaving before the third record is what keeps "Ack" out of heard, while the trace itself still
  // stores it.
  trace.unsubscribe(id);
  trace.record(TraceDirection::sent, encode_wtp(WtpAck{.tid = 1}), false);
  EXPECT_EQ(heard, (std::vector<std::string>{"Invoke", "Result"}));
  const auto kept = trace.entries();
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].wtp, "Result");
  EXPECT_EQ(kept[1].wtp, "Ack");
  EXPECT_LE(kept[0].at, kept[1].at);
  // The count covers everything recorded, including the entry already pushed out.
  EXPECT_EQ(trace.recorded(), 3u);
}

// The records below interleave transactions on purpose: one address is asked for twice, one
// request is resent, and one TID is used again for another address, so neither address nor TID
// alone is enough to pick out an exchange.
TEST(PduTrace, AnExchangeIsTheNewestRequestForTheAddressAndTheRestOfItsTransaction) {
  const auto get = [](const std::string& uri) { return encode_request({.uri = uri}); };
  const std::string reply = std::string("\x04\x20\x01\x94", 4) + "deck";
  PduTrace trace;
  const auto sent = [&](const std::string& datagram, bool connectionless = false) {
    trace.record(TraceDirection::sent, datagram, connectionless);
  };
  const auto received = [&](const std::string& datagram, bool connectionless = false) {
    trace.record(TraceDirection::received, datagram, connectionless);
  };
  sent(encode_wtp(WtpInvoke{.tid = 2, .user_data = get("http://a/deck.wml")}));
  received(encode_wtp(WtpResult{.tid = 0x8002, .user_data = reply}));
  sent(encode_wtp(WtpAck{.tid = 2}));
  sent(encode_wtp(WtpInvoke{.tid = 3, .user_data = get("http://a/other.wml")}));
  sent(encode_wtp(WtpInvoke{.tid = 4, .user_data = get("http://a/deck.wml")}));
  received(encode_wtp(WtpResult{.tid = 0x8003, .user_data = reply}));
  // The resend carries the same TID as the first sending, so both belong to one exchange, which
  // must start at the first sending and not at this newer packet.
  sent(encode_wtp(WtpInvoke{.tid = 4, .rid = true, .user_data = get("http://a/deck.wml")}));
  received(encode_wtp(WtpResult{.tid = 0x8004, .user_data = reply}));
  sent(encode_wtp(WtpAck{.tid = 4}));
  // TID 3 comes back for a new address. This must end the exchange for other.wml, and the earlier
  // Result 0x8003 must not be counted as an answer to this request.
  sent(encode_wtp(WtpInvoke{.tid = 3, .user_data = get("http://a/reused.wml")}));
  sent("\x2a" + get("http://a/cl.wml"), true);
  received("\x2a" + reply, true);
  struct Case {
    std::string uri;
    std::vector<std::string> packets;
  };
  // The fragment #card is ignored in the lookup, and of the two deck.wml transactions TID 4 wins
  // over TID 2. Received WTP TIDs have the top bit set, so 0x8004 pairs with 0x0004, whereas the
  // connectionless TID 0x2a is the same both ways. An address that was not requested gives an
  // empty exchange.
  const Case cases[] = {
      {"http://a/deck.wml#card",
       {"Invoke tid=0x0004", "Invoke tid=0x0004 RID", "Result tid=0x8004 GTR TTR", "Ack tid=0x0004"}},
      {"http://a/other.wml", {"Invoke tid=0x0003", "Result tid=0x8003 GTR TTR"}},
      {"http://a/reused.wml", {"Invoke tid=0x0003"}},
      {"http://a/cl.wml", {"WSP/CL tid=0x2a", "WSP/CL tid=0x2a"}},
      {"http://a/never.wml", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> packets;
    // describe_packet gives only the packet part of the line, without the time, the WSP content or
    // the size, so the expected strings stay short.
    for (const TracedPdu& pdu : exchange_for(trace.entries(), c.uri)) packets.push_back(describe_packet(pdu));
    EXPECT_EQ(packets, c.packets) << c.uri;
  }
}

}  // namespace
}  // namespace lanyou::wsp
