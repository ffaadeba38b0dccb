// The PDU and header coding of both layers, byte for byte: the tables come from the protocols'
// examples and from datagrams Kannel sent.
#include "wsp/wire.h"
#include "wsp/wsp_headers.h"
#include "wsp/wsp_pdu.h"
#include "wsp/wtp_pdu.h"

#include <gtest/gtest.h>

#include <string>
#include <variant>

namespace lanyou::wsp {
namespace {

// Going through an initializer list keeps zero bytes, which a string literal would end at, and the
// cast allows values above 0x7F without a narrowing error.
std::string bytes(std::initializer_list<unsigned> values) {
  std::string out;
  for (unsigned v : values) out.push_back(static_cast<char>(v));
  return out;
}

TEST(WspWire, UintvarBothWays) {
  struct Case {
    std::uint32_t value;
    std::string encoded;
  };
  // Seven bits go into each byte, the most significant group first, and the high bit is set on all
  // but the last. 0x87A5 splits into 0x02, 0x0F and 0x25, giving 82 8F 25. The values sit at the
  // edges: 0x7F is the largest of one byte, and 0xFFFFFFFF needs five, the first holding only four
  // bits.
  const Case cases[] = {{0, bytes({0x00})},
                        {0x7F, bytes({0x7F})},
                        {0x80, bytes({0x81, 0x00})},
                        {0x87A5, bytes({0x82, 0x8F, 0x25})},  // WSP's own example
                        {0xFFFFFFFF, bytes({0x8F, 0xFF, 0xFF, 0xFF, 0x7F})}};
  for (const Case& c : cases) {
    std::string out;
    append_uintvar(out, c.value);
    EXPECT_EQ(out, c.encoded) << c.value;
    ByteReader reader(c.encoded);
    EXPECT_EQ(reader.uintvar("n"), c.value);
    // Besides the value, the reader must have consumed exactly the encoded bytes, with none left
    // over.
    EXPECT_TRUE(reader.ok() && reader.at_end());
  }
  // A reader views its bytes, so they outlive it.
  const std::string too_long_bytes = bytes({0x81, 0x81, 0x81, 0x81, 0x81, 0x00});
  // Five bytes are enough for 32 bits, so a sixth is refused even though these bits are nearly all
  // zero. The reader reports it through ok(), not by an exception.
  ByteReader too_long(too_long_bytes);
  too_long.uintvar("n");
  EXPECT_FALSE(too_long.ok());
  // The high bit promises another byte and the input ends.
  const std::string cut_bytes = bytes({0x81});
  ByteReader cut(cut_bytes);
  cut.uintvar("n");
  EXPECT_FALSE(cut.ok());
}

TEST(WtpPdu, EncodesWhatTheClientSends) {
  struct Case {
    const char* name;
    WtpPdu pdu;
    std::string encoded;
  };
  // The first byte holds the PDU type in bits 3 to 6 and flags around it. An Invoke is type 1,
  // 0x08; the transmission trailer adds 0x02, giving 0x0A, and a resend adds 0x01, giving 0x0B.
  // The group ack sets 0x80 to announce a trailing item: 0x19 says "sequence number, one byte
  // long", and 0x02 is the number. TIDs go high byte first.
  const Case cases[] = {
      {"class 2 invoke, SAR announced", WtpInvoke{.tid = 0x1234, .gtr = false, .ttr = true, .user_data = "x"},
       bytes({0x0A, 0x12, 0x34, 0x02, 'x'})},
      {"resent invoke after a wrap", WtpInvoke{.tid = 0, .gtr = false, .ttr = true, .rid = true, .tid_new = true},
       bytes({0x0B, 0x00, 0x00, 0x22})},
      {"class 0 invoke", WtpInvoke{.tid = 5, .gtr = true, .ttr = true, .transaction_class = 0},
       bytes({0x0E, 0x00, 0x05, 0x00})},
      {"plain ack", WtpAck{.tid = 0x0102}, bytes({0x18, 0x01, 0x02})},
      {"TID ok", WtpAck{.tid = 0x0102, .tid_flag = true}, bytes({0x1C, 0x01, 0x02})},
      {"group ack with its sequence number", WtpAck{.tid = 7, .psn = 2}, bytes({0x98, 0x00, 0x07, 0x19, 0x02})},
      {"negative ack", WtpNegativeAck{.tid = 7, .missing = {1, 3}}, bytes({0x38, 0x00, 0x07, 0x02, 0x01, 0x03})},
      {"user abort", WtpAbort{.tid = 9, .type = WtpAbortType::kUser, .reason = 0xE1}, bytes({0x21, 0x00, 0x09, 0xE1})},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_wtp(c.pdu), c.encoded) << c.name;
}

TEST(WtpPdu, DecodesWhatTheGatewaySends) {
  // A Result of a gateway that does not segment (both trailer bits), one that does (group
  // trailer only), a segment with its sequence number, a hold-on ack, a TID verification
  // request with a TPI, and a provider abort.
  const auto r = std::get<WtpResult>(std::get<WtpPdu>(decode_wtp(bytes({0x16, 0x92, 0x34, 'a', 'b'}))));
  // The decoder keeps the direction bit: this is 0x1234 with 0x8000 set, as a responder sends it.
  // Callers have to allow for it when they compare TIDs.
  EXPECT_EQ(r.tid, 0x9234);
  EXPECT_TRUE(r.gtr && r.ttr);
  EXPECT_EQ(r.psn, 0);
  EXPECT_EQ(r.user_data, "ab");

  // A segment is another PDU type on the wire (0x30 instead of 0x10) but decodes to the same
  // WtpResult, with psn taken from the byte after the TID. 0x35 is 0x30 with the group trailer
  // 0x04 and the resend bit 0x01.
  const auto segment = std::get<WtpResult>(std::get<WtpPdu>(decode_wtp(bytes({0x35, 0x80, 0x01, 0x04, 'z'}))));
  EXPECT_TRUE(segment.gtr && !segment.ttr && segment.rid);
  EXPECT_EQ(segment.psn, 4);
  EXPECT_EQ(segment.user_data, "z");

  const auto verify = std::get<WtpAck>(std::get<WtpPdu>(decode_wtp(bytes({0x9C, 0x80, 0x01, 0x19, 0x05}))));
  EXPECT_TRUE(verify.tid_flag);
  // The 5 comes from the trailing item 19 05, which 0x80 in the first byte announces.
  EXPECT_EQ(verify.psn, 5);

  const auto abort = std::get<WtpAbort>(std::get<WtpPdu>(decode_wtp(bytes({0x20, 0x80, 0x01, 0x08}))));
  // Provider reasons are printed in decimal and user reasons in hexadecimal.
  EXPECT_EQ(describe_abort(abort), "provider abort NORESPONSE (8)");
  EXPECT_EQ(describe_abort(WtpAbort{.type = WtpAbortType::kUser, .reason = 0xE4}), "user abort CONGESTION (0xe4)");
}

TEST(WtpPdu, MalformedDatagramsGiveReasons) {
  // Two of these are whole as far as length goes and fail on a field: 0x78 is 15 << 3, an unknown
  // type, and 0x27 is an Abort (0x20) with 7 in its low three bits.
  const std::string cases[] = {
      "",                                    // nothing
      bytes({0x10}),                         // a Result without its TID
      bytes({0x78, 0x00, 0x01}),             // PDU type 15
      bytes({0x30, 0x80, 0x01}),             // a segment without its sequence number
      bytes({0x30, 0x80, 0x01, 0x00}),       // a segment numbered 0
      bytes({0x27, 0x80, 0x01, 0x00}),       // abort type 7
      bytes({0x90, 0x80, 0x01, 0x1D}),       // a TPI longer than the datagram
      bytes({0x38, 0x80, 0x01, 0x05, 0x01})  // fewer missing packets than announced
  };
  for (const std::string& datagram : cases) {
    const auto decoded = decode_wtp(datagram);
    // ASSERT, because std::get on the next line would throw if the datagram had decoded.
    ASSERT_TRUE(std::holds_alternative<WtpDecodeError>(decoded)) << testing::PrintToString(datagram);
    EXPECT_FALSE(std::get<WtpDecodeError>(decoded).reason.empty());
  }
}

TEST(WspHeaders, StatusBytesMapToHttp) {
  // The high digit is the status class and the low one the number within it, 0x44 for 404, but the
  // 4xx codes run past sixteen: 0x4F is 415 and 0x50 is 416. The 5xx codes therefore start at
  // 0x60, so neither direction can be a plain digit swap.
  const std::pair<unsigned, int> cases[] = {{0x10, 100}, {0x20, 200}, {0x26, 206}, {0x31, 301}, {0x32, 302},
                                            {0x34, 304}, {0x37, 307}, {0x40, 400}, {0x44, 404}, {0x4F, 415},
                                            {0x50, 416}, {0x51, 417}, {0x60, 500}, {0x62, 502}, {0x65, 505}};
  for (const auto& [wsp, http] : cases) {
    EXPECT_EQ(http_status_from_wsp(static_cast<std::uint8_t>(wsp)), http) << wsp;
    EXPECT_EQ(wsp_status_from_http(http), wsp) << http;
  }
  // 0 stands for a byte with no HTTP status, below the table and above it.
  EXPECT_EQ(http_status_from_wsp(0x00), 0);
  EXPECT_EQ(http_status_from_wsp(0x70), 0);
}

TEST(WspHeaders, EncodesRequestHeaders) {
  struct Case {
    const char* name;
    const char* value;
    std::string encoded;
  };
  // A known name or value is one byte with the high bit set; others are written as text ending in
  // zero. A value with parameters starts with its length: for utf-8 that is 3, covering 88 81 EA.
  // The charset number of gb2312, 2025, does not fit in seven bits, so it is written as 02 07 E9,
  // a length and two bytes, and the total is 5. Text beginning with a byte above 0x7F gets 0x7F in
  // front, or it would read as a coded value.
  const Case cases[] = {
      {"Accept", "application/vnd.wap.wmlc", bytes({0x80, 0x94})},
      {"Accept", "application/vnd.wap.wmlscriptc", bytes({0x80, 0x95})},
      {"accept", "text/x-unknown", "\x80text/x-unknown" + bytes({0})},
      {"User-Agent", "Nokia", "\xA9Nokia" + bytes({0})},
      {"Content-Type", "text/vnd.wap.wml", bytes({0x91, 0x88})},
      {"Content-Type", "text/vnd.wap.wmlscript", bytes({0x91, 0x89})},
      {"Content-Type", "text/vnd.wap.wml; charset=utf-8", bytes({0x91, 0x03, 0x88, 0x81, 0xEA})},
      {"Content-Type", "text/plain; charset=\"gb2312\"", bytes({0x91, 0x05, 0x83, 0x81, 0x02, 0x07, 0xE9})},
      {"Cookie", "id=42", "Cookie" + bytes({0}) + "id=42" + bytes({0})},
      {"X-Odd", "\xE4\xB8\xAD", "X-Odd" + bytes({0, 0x7F}) + "\xE4\xB8\xAD" + bytes({0})},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(encode_headers({{c.name, c.value}}), c.encoded) << c.name << ": " << c.value;
  }
}

TEST(WspHeaders, DecodesReplyHeaders) {
  struct Case {
    std::string encoded;
    HeaderList headers;
  };
  // The quality byte 0x33 is 51, and two-digit qualities are stored plus one, hence 0.50. A
  // version packs its major number above four bits of minor: 0x93 without the high bit is 0x13,
  // 1.3. 02 05 DC is a two-byte integer, 1500, and the date is a four-byte count of seconds since
  // 1970. 7F 01 switches the header code page before the name.
  const Case cases[] = {
      {bytes({0x91, 0x94}), {{"Content-Type", "application/vnd.wap.wmlc"}}},
      {bytes({0x91, 0x03, 0x94, 0x81, 0xEA}), {{"Content-Type", "application/vnd.wap.wmlc; charset=utf-8"}}},
      {bytes({0x80, 0x03, 0x82, 0x80, 0x33}), {{"Accept", "text/html; q=0.50"}}},
      {bytes({0x8D, 0x80, 0xC3, 0x93}), {{"Content-Length", "0"}, {"Encoding-Version", "1.3"}}},
      {bytes({0x8D, 0x02, 0x05, 0xDC}), {{"Content-Length", "1500"}}},
      {bytes({0x9D, 0x04, 0x3A, 0xDE, 0x68, 0xB1}), {{"Last-Modified", "Thu, 19 Apr 2001 04:25:21 GMT"}}},
      {"Set-Cookie" + bytes({0}) + "id=42; Path=/" + bytes({0}), {{"Set-Cookie", "id=42; Path=/"}}},
      {"\xA6Kannel" + bytes({0}), {{"Server", "Kannel"}}},
      {bytes({0x7F, 0x01, 0xA6}) + "x" + bytes({0}), {{"Server", "x"}}},
  };
  for (const Case& c : cases) {
    const auto decoded = decode_headers(c.encoded);
    EXPECT_EQ(decoded.error, "") << testing::PrintToString(c.encoded);
    EXPECT_EQ(decoded.headers, c.headers) << testing::PrintToString(c.encoded);
  }
  // In order: a name without a value, a value shorter than its announced 5 bytes, text without its
  // final zero, a byte that starts no header, and a length of 0xFFFFFFFF with nothing behind it,
  // which must not wrap round in the bounds check.
  for (const std::string& malformed : {bytes({0x8D}), bytes({0x91, 0x05, 0x94}), "Name" + bytes({0}) + "value",
                                       bytes({0x00}), bytes({0x91, 0x1F, 0x8F, 0xFF, 0xFF, 0xFF, 0x7F})}) {
    EXPECT_NE(decode_headers(malformed).error, "") << testing::PrintToString(malformed);
  }
}

TEST(WspPdu, EncodesConnectGetAndPost) {
  // After the type and version 1.0 come two lengths, 4 for the capabilities and 3 for the headers,
  // and only then the two blocks. The capability has its own length 3: the identifier 0x80 and the
  // size 0x80 as the uintvar 81 00.
  EXPECT_EQ(encode_connect(WspConnect{.capabilities = {.client_sdu_size = 0x80}, .headers = {{"User-Agent", "U"}}}),
            bytes({0x01, 0x10, 0x04, 0x03, 0x03, 0x80, 0x81, 0x00, 0xA9, 'U', 0x00}));
  // A Get gives only the length of the URI, 9; its headers run to the end of the datagram.
  EXPECT_EQ(encode_request(WspRequest{.uri = "http://a/", .headers = {{"Accept", "application/vnd.wap.wmlc"}}}),
            bytes({0x40, 0x09}) + "http://a/" + bytes({0x80, 0x94}));
  // A Post has a body after the headers, so it also gives their length: 1, for the single byte
  // 0x92 of the content type. The method is accepted in lower case.
  EXPECT_EQ(
      encode_request(WspRequest{
          .method = "post", .uri = "http://a/", .content_type = "application/x-www-form-urlencoded", .body = "q=1"}),
      bytes({0x60, 0x09, 0x01}) + "http://a/" + bytes({0x92}) + "q=1");
  EXPECT_EQ(encode_disconnect(0x87A5), bytes({0x05, 0x82, 0x8F, 0x25}));
}

TEST(WspPdu, DecodesKannelsReplies) {
  // Kannel 1.4.5's connectionless answer (after the transaction byte) when the origin cannot
  // be reached: 502, text/plain, no body.
  const auto reply = std::get<WspReply>(decode_reply(bytes({0x04, 0x62, 0x05, 0x83, 0x8D, 0x80, 0xC3, 0x93})));
  // The header length 5 covers the content type 0x83 as well as the four bytes after it. The
  // decoder takes the type out, so the header list holds just the other two.
  EXPECT_EQ(reply.status, 502);
  EXPECT_EQ(reply.content_type, "text/plain");
  EXPECT_EQ(reply.headers, (HeaderList{{"Content-Length", "0"}, {"Encoding-Version", "1.3"}}));
  EXPECT_EQ(reply.body, "");

  const auto deck = std::get<WspReply>(decode_reply(bytes({0x04, 0x20, 0x01, 0x94, 0x03, 0x01})));
  EXPECT_EQ(deck.status, 200);
  EXPECT_EQ(deck.content_type, "application/vnd.wap.wmlc");
  // The header length 1 ends after 0x94; whatever follows is the body.
  EXPECT_EQ(deck.body, bytes({0x03, 0x01}));

  const auto connect = std::get<WspConnectReply>(decode_connect_reply(bytes({0x02, 0x82, 0x8F, 0x25, 0x00, 0x00})));
  EXPECT_EQ(connect.session_id, 0x87A5u);

  // The last two are PDUs of other types, a ConnectReply and a Get, which must not pass for a
  // Reply; the others are Replies that are cut short or hold impossible values.
  for (const std::string& malformed :
       {bytes({}), bytes({0x04}), bytes({0x04, 0x20, 0x05, 0x94}), bytes({0x04, 0x00, 0x00}),
        bytes({0x04, 0x20, 0x02, 0x91, 0x8D}), bytes({0x02, 0x01}), bytes({0x40, 0x00})}) {
    EXPECT_TRUE(std::holds_alternative<WspDecodeError>(decode_reply(malformed))) << testing::PrintToString(malformed);
  }
  // A gateway can answer a Connect with an ordinary Reply, here a 404, so the reason names what
  // came instead of just failing.
  EXPECT_EQ(std::get<WspDecodeError>(decode_connect_reply(bytes({0x04, 0x44, 0x00}))).reason,
            "ConnectReply expected, got Reply (0x04)");
}

}  // namespace
}  // namespace lanyou::wsp
