// The push inbox and its listener: the inbox's order, replacement, deletion, expiry and bounds as
// pure rules; then SI and SL datagrams built here (WBXML by hand, in Push PDUs) sent over
// loopback UDP to the real listener, decoded by the real WBXML helper process, and kept; and
// malformed datagrams dropped with a log line.
#include "wsp/push_inbox.h"
#include "wsp/push_listener.h"
#include "wsp/push_message.h"

#include "filter/push_decoder.h"
#include "tests/support/wait_until.h"
#include "wsp/udp_socket.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace lanyou::wsp {
namespace {

using namespace std::chrono_literals;

// The inbox takes the current time as an argument and the fixture's listener reads it from now_,
// so no test here waits on the real clock: ages are kNow minus something, and time passes by
// handing in a later value.
constexpr std::int64_t kNow = 1'800'000'000;  // 2027-01-15

PushMessage si(std::string id, std::string text, std::optional<std::int64_t> created,
               PushAction action = PushAction::signal_medium, std::optional<std::int64_t> expires = {}) {
  PushMessage message;
  message.kind = PushKind::service_indication;
  message.action = action;
  // The href is built from id before the next line moves id away; swapped, it would read a
  // moved-from string.
  message.href = "http://127.0.0.1/" + id;
  message.si_id = std::move(id);
  message.text = std::move(text);
  message.created = created;
  message.expires = expires;
  return message;
}

// Comparing only the texts, in order, checks both which entries are kept and how they are sorted,
// so each message in a test needs a text of its own.
std::vector<std::string> texts(const std::vector<InboxEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& entry : entries) out.push_back(entry.message.text);
  return out;
}

TEST(PushInboxTest, UnreadFirstThenByUrgencyThenNewest) {
  PushInbox inbox;
  inbox.add(si("a", "low old", kNow - 300, PushAction::signal_low), "s", kNow);
  inbox.add(si("b", "high", kNow - 200, PushAction::signal_high), "s", kNow);
  inbox.add(si("c", "medium old", kNow - 100), "s", kNow);
  inbox.add(si("d", "medium new", kNow - 50), "s", kNow);
  // A service loading without a creation date is placed by its arrival, kNow - 10. That puts it
  // before "high", of the same urgency but created at kNow - 200.
  PushMessage load;
  load.kind = PushKind::service_loading;
  load.action = PushAction::execute_high;
  load.href = "http://127.0.0.1/load";
  load.text = "load high";
  inbox.add(load, "s", kNow - 10);
  EXPECT_EQ(texts(inbox.entries()),
            (std::vector<std::string>{"load high", "high", "medium new", "medium old", "low old"}));
  // Index 1 is "high" in the order just checked. Once read it falls below even the unread "low
  // old", because being unread counts before urgency.
  ASSERT_TRUE(inbox.mark_read(inbox.entries()[1].id));
  EXPECT_EQ(texts(inbox.entries()),
            (std::vector<std::string>{"load high", "medium new", "medium old", "low old", "high"}));
}

TEST(PushInboxTest, SiIdReplacesDeletesAndExpires) {
  // after is the whole inbox following the step, in display order, so a step also shows that it
  // left the other entries alone.
  struct Step {
    PushMessage message;
    PushOutcome outcome;
    std::vector<std::string> after;
  };
  // The steps build on each other and cannot be reordered. Id "n" goes from kNow - 100 to kNow -
  // 50; then kNow - 80 is older and a second kNow - 50 is equally old, and both are ignored, so a
  // dated message must be strictly newer to replace. The undated one replaces regardless, and an
  // undated delete removes the entry. "stale" expired a second before it arrived and is never
  // stored.
  const Step steps[] = {
      {si("n", "first", kNow - 100), PushOutcome::stored, {"first"}},
      {si("n", "newer", kNow - 50), PushOutcome::replaced, {"newer"}},
      {si("n", "older", kNow - 80), PushOutcome::older_ignored, {"newer"}},
      {si("n", "as old", kNow - 50), PushOutcome::older_ignored, {"newer"}},
      {si("n", "undated", std::nullopt), PushOutcome::replaced, {"undated"}},
      // Undated, it counts as created when it arrived, so it shows before "other".
      {si("m", "other", kNow - 10), PushOutcome::stored, {"undated", "other"}},
      {si("n", "", std::nullopt, PushAction::delete_), PushOutcome::deleted, {"other"}},
      {si("x", "stale", kNow - 10, PushAction::signal_high, kNow - 1), PushOutcome::expired, {"other"}},
      {si("y", "soon gone", kNow - 5, PushAction::signal_low, kNow + 60), PushOutcome::stored, {"other", "soon gone"}},
  };
  PushInbox inbox;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.message.text);
    EXPECT_EQ(inbox.add(step.message, "127.0.0.1:9", kNow), step.outcome);
    EXPECT_EQ(texts(inbox.entries()), step.after);
  }
  // "soon gone" expires at exactly kNow + 60, so the bound is inclusive: an entry goes in the very
  // second of its expiry. "other" has no expiry date and stays.
  inbox.expire(kNow + 60);
  EXPECT_EQ(texts(inbox.entries()), (std::vector<std::string>{"other"}));
}

TEST(PushInboxTest, BoundedInSizeAndInMessagesPerSenderAMinute) {
  // Limits this small let three messages from one sender reach both bounds: the third overflows
  // the two entries and also uses up the sender's minute.
  PushInbox inbox({.max_entries = 2, .max_per_sender_per_minute = 3});
  EXPECT_EQ(inbox.add(si("1", "one", kNow - 3), "a", kNow), PushOutcome::stored);
  EXPECT_EQ(inbox.add(si("2", "two high", kNow - 2, PushAction::signal_high), "a", kNow), PushOutcome::stored);
  EXPECT_EQ(inbox.add(si("3", "three", kNow - 1), "a", kNow), PushOutcome::stored);
  // The entry shown last went: "one", the oldest of the two of medium urgency.
  EXPECT_EQ(texts(inbox.entries()), (std::vector<std::string>{"two high", "three"}));
  // Sender "a" had three messages accepted at kNow, so a fourth 30 seconds later is refused. "one"
  // still counts although it has already been pushed out of the inbox: the rate is about arrivals,
  // not about what is kept.
  EXPECT_EQ(inbox.add(si("4", "four", kNow), "a", kNow + 30), PushOutcome::rate_limited);
  EXPECT_EQ(inbox.add(si("4", "four", kNow), "b", kNow + 30), PushOutcome::stored) << "another sender";
  EXPECT_EQ(inbox.add(si("5", "five", kNow + 61), "a", kNow + 61), PushOutcome::stored) << "a minute later";
}

TEST(PushMessageTest, DatesAsTheWbxmlFormLeavesThem) {
  // Midnight of 2027-01-02 is 1798848000; 3 h, 4 min and 5 s add 10800 + 240 + 5 = 11045 seconds.
  // The shorter forms below take the missing parts as zero.
  EXPECT_EQ(parse_push_date("2027-01-02T03:04:05Z"), 1798859045);
  EXPECT_EQ(parse_push_date("2027-01-02T03:04Z"), 1798859040);
  EXPECT_EQ(parse_push_date("2027-01-02"), 1798848000);
  EXPECT_EQ(parse_push_date("2028-02-29"), 1835395200) << "a leap year's day";
  // The last three have valid digits but name days that do not exist. 2100 is divisible by 100 and
  // not by 400, so it has no 29 February, whereas 2028 above has one.
  for (const char* bad : {"", "2027", "2027-13-01", "2027-01-02T25:00:00Z", "2027/01/02", "2027-01-02T03:04:05ZZ",
                          "2027-02-29", "2027-04-31", "2100-02-29"}) {
    EXPECT_FALSE(parse_push_date(bad)) << bad;
  }
}

TEST(PushMessageTest, ABadlyEncodedDocumentWritesNothingToStandardError) {
  // Bytes that are not EUC-JP in a document that says it is: libxml2's converter complains
  // through its generic error handler unless the reader silences it.
  const std::string xml =
      "<?xml version=\"1.0\" encoding=\"EUC-JP\"?><si><indication href=\"http://127.0.0.1/\">"
      "\xFF\xA1\xFF</indication></si>";
  // The capture has to begin before the reader runs and ends with GetCapturedStderr, so it holds
  // just what this one call wrote.
  testing::internal::CaptureStderr();
  const auto read = read_service_message(xml);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  // The result is a variant whose string alternative is the reason for a failure; the assertion
  // keeps std::get below from throwing.
  ASSERT_TRUE(std::holds_alternative<std::string>(read));
  EXPECT_EQ(std::get<std::string>(read), "not well-formed XML");
}

// --- Datagrams as a push proxy sent them ---

std::string inline_string(const std::string& text) { return "\x03" + text + std::string(1, '\0'); }

// An SI in WBXML 1.2 (public id 5, UTF-8): <si><indication href si-id created si-expires action>text
std::string si_wbxml(const std::string& href, const std::string& id, const std::string& created_bcd,
                     const std::string& expires_bcd, char action_token, const std::string& text) {
  // The length 4 is given because the header ends in a zero byte (an empty string table), at which
  // a plain literal would stop. In the tag bytes 0x40 means content and 0x80 attributes: 0x45 is
  // si with content, 0xC6 is indication with both.
  std::string doc = std::string("\x02\x05\x6A\x00", 4) + "\x45\xC6";
  doc += "\x0B" + inline_string(href);
  doc += "\x11" + inline_string(id);
  // A date is opaque data: 0xC3, a length byte, then the BCD digits, two to a byte. 2027-01-03 is
  // the four bytes 20 27 01 03. An empty argument leaves the attribute out altogether.
  if (!created_bcd.empty()) doc += "\x0A\xC3" + std::string(1, static_cast<char>(created_bcd.size())) + created_bcd;
  if (!expires_bcd.empty()) doc += "\x10\xC3" + std::string(1, static_cast<char>(expires_bcd.size())) + expires_bcd;
  // The 0x01 closes the attribute list; the two after the text close indication and then si.
  doc += std::string(1, action_token) + "\x01";
  doc += inline_string(text) + "\x01\x01";
  return doc;
}

// An SL in WBXML 1.2 (public id 6): <sl href action="execute-high"/>
std::string sl_wbxml(const std::string& href) {
  // 0x85 is the sl tag with the attribute bit and no content bit, so the single 0x01 that ends the
  // attributes also ends the document.
  return std::string("\x02\x06\x6A\x00", 4) + "\x85\x08" + inline_string(href) + "\x06\x01";
}

// Each token stands for the whole attribute, name and value together, so si_wbxml writes no value
// after it.
constexpr char kSignalMedium = 0x07;
constexpr char kSignalHigh = 0x08;

class PushListenerTest : public ::testing::Test {
 protected:
  PushListenerTest() {
    PushListenerOptions options;
    // Port 0 lets the system choose a free one; the sender below asks the started listener which
    // it got.
    options.port = 0;
    // Low enough for the 2000 byte document in the malformed cases to exceed it, while the other
    // datagrams fit.
    options.max_datagram = 1024;
    options.decode_wbxml = filter::push_decoder();
    options.log = [this](std::string_view line) {
      std::lock_guard lock(log_mutex_);
      log_.append(line).append("\n");
    };
    options.now = [this] { return now_.load(); };
    listener_ = std::make_unique<PushListener>(std::move(options));
    listener_->start();
    std::string error;
    auto socket = UdpSocket::open("127.0.0.1", listener_->port(), error);
    EXPECT_TRUE(socket) << error;
    sender_.emplace(std::move(*socket));
  }

  // Sends the datagrams and waits until the listener has taken them all.
  void send(const std::vector<std::string>& datagrams) {
    // The count is taken before sending, or a datagram handled quickly would be missed and the
    // wait would run out. Dropped datagrams count too, which the malformed cases rely on.
    const std::size_t before = listener_->handled();
    for (const auto& datagram : datagrams) ASSERT_FALSE(sender_->send(datagram));
    ASSERT_TRUE(test_support::wait_until([&] { return listener_->handled() == before + datagrams.size(); }, 10s))
        << log();
  }

  std::string log() {
    std::lock_guard lock(log_mutex_);
    return log_;
  }

  // The listener's callbacks use the clock, the mutex and the log through this. Members are
  // destroyed in reverse order, so these must stay declared before listener_ to outlive it.
  std::atomic<std::int64_t> now_{kNow};
  std::mutex log_mutex_;
  std::string log_;
  std::unique_ptr<PushListener> listener_;
  std::optional<UdpSocket> sender_;
};

TEST_F(PushListenerTest, SiAndSlReachTheInboxDecodedAndSiIdReplacesAndExpires) {
  // Created 2027-01-02 03:04:05, expiring 2027-02-01 (the BCD form drops trailing zero bytes).
  send({encode_push_pdu("application/vnd.wap.sic",
                        si_wbxml("http://127.0.0.1/news", "news-1", "\x20\x27\x01\x02\x03\x04\x05", "\x20\x27\x02\x01",
                                 kSignalMedium, "头条新闻")),
        encode_push_pdu("application/vnd.wap.slc", sl_wbxml("http://127.0.0.1/load.wml"))});
  auto entries = listener_->entries();
  ASSERT_EQ(entries.size(), 2u) << log();
  EXPECT_EQ(entries[0].message.kind, PushKind::service_loading) << "execute-high comes first";
  EXPECT_EQ(entries[0].message.href, "http://127.0.0.1/load.wml");
  const PushMessage& news = entries[1].message;
  EXPECT_EQ(news.href, "http://127.0.0.1/news");
  EXPECT_EQ(news.si_id, "news-1");
  EXPECT_EQ(news.text, "头条新闻");
  EXPECT_EQ(news.action, PushAction::signal_medium);
  EXPECT_EQ(news.created, parse_push_date("2027-01-02T03:04:05Z"));
  EXPECT_EQ(news.expires, parse_push_date("2027-02-01T00:00:00Z"));
  // The sending socket's port is not fixed, so only the address is compared.
  EXPECT_TRUE(entries[1].sender.starts_with("127.0.0.1:"));

  // A newer SI of the same id replaces it; an older one does not.
  send({encode_push_pdu("application/vnd.wap.sic", si_wbxml("http://127.0.0.1/news", "news-1", "\x20\x27\x01\x03",
                                                            "\x20\x27\x02\x01", kSignalHigh, "更新")),
        encode_push_pdu("application/vnd.wap.sic",
                        si_wbxml("http://127.0.0.1/news", "news-1", "\x20\x27\x01\x01", "", kSignalHigh, "过时"))});
  // The first SI, of 3 January, replaces that of 2 January; the second, of 1 January, is ignored.
  // The count therefore stays at two.
  entries = listener_->entries();
  ASSERT_EQ(entries.size(), 2u);
  // Both of the highest urgency: the SL, dated by its arrival, is the newer.
  EXPECT_EQ(entries[1].message.text, "更新");
  EXPECT_NE(log().find("older than the one kept, ignored"), std::string::npos) << log();

  // Past its si-expires the SI is gone.
  now_ = *parse_push_date("2027-02-01T00:00:01Z");
  // No datagram arrives between the clock change and this call: reading the entries is enough to
  // apply the expiry.
  entries = listener_->entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].message.kind, PushKind::service_loading);
}

TEST_F(PushListenerTest, MalformedPushesAreDroppedWithALogLine) {
  // The literals with zero bytes carry explicit lengths, or they would be cut at the first one. In
  // "headers past the end" the length byte 0x10 announces 16 bytes of headers and one follows; in
  // "WBXML cut short" the 12 bytes end inside the href, before its terminating zero.
  const struct {
    const char* name;
    std::string datagram;
    const char* logged;
  } cases[] = {
      {"too short", std::string("\x01", 1), "dropped: "},
      {"not a Push PDU", std::string("\x01\x04\x00", 3), "is not Push"},
      {"headers past the end", "\x01\x06\x10\xAE", "dropped: "},
      {"another content type", encode_push_pdu("text/vnd.wap.wml", "<wml/>"), "is neither SI nor SL"},
      {"WBXML cut short",
       encode_push_pdu("application/vnd.wap.sic", std::string("\x02\x05\x6A\x00\x45\xC6\x0B\x03http", 12)), "WBXML: "},
      {"an SL with no href", encode_push_pdu("application/vnd.wap.slc", std::string("\x02\x06\x6A\x00\x85\x06\x01", 7)),
       "no href"},
      {"an SI typed as SL",
       encode_push_pdu("application/vnd.wap.slc", si_wbxml("http://127.0.0.1/x", "x", "", "", kSignalHigh, "x")),
       "not of its content type"},
      {"too large", encode_push_pdu("text/vnd.wap.si", std::string(2000, ' ')), "larger than 1024 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    send({c.datagram});
    EXPECT_NE(log().find(c.logged), std::string::npos) << log();
  }
  // An empty inbox after all the cases shows that none was stored in part, besides being logged.
  EXPECT_TRUE(listener_->entries().empty());
  // The listener still takes a good one after them all.
  send({encode_push_pdu("text/vnd.wap.si",
                        "<si><indication href=\"http://127.0.0.1/ok\" action=\"signal-low\">ok</indication></si>")});
  ASSERT_EQ(listener_->entries().size(), 1u);
  EXPECT_EQ(listener_->entries()[0].message.text, "ok");
}

}  // namespace
}  // namespace lanyou::wsp
