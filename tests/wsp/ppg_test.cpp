// Push through Kannel's push proxy gateway: the test, as a push initiator, posts a PAP request
// (a multipart entity: the PAP control document addressing 127.0.0.1 over IP, then an SI or SL
// document) to the PPG on loopback. Kannel accepts it, tokenises the document and sends it as a
// connectionless WSP Push from its port 9200 to the address's port 2948, where the browser's
// push listener, with the real WBXML helper, puts it in the inbox.
#include "tests/wsp/kannel_gateway.h"

#include "filter/push_decoder.h"
#include "tests/support/raw_client.h"
#include "wsp/push_listener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace lanyou::wsp::kannel_tests {
namespace {

using namespace std::chrono_literals;

// The PAP control entity for one unconfirmed push to 127.0.0.1 over IP.
std::string pap_control(const std::string& push_id) {
  return "<?xml version=\"1.0\"?>\n"
         "<!DOCTYPE pap PUBLIC \"-//WAPFORUM//DTD PAP//EN\" \"http://www.wapforum.org/DTD/pap_1.0.dtd\">\n"
         "<pap><push-message push-id=\"" +
         push_id +
         "\">"
         "<address address-value=\"WAPPUSH=127.0.0.1/TYPE=IPv4@127.0.0.1\"></address>"
         "<quality-of-service delivery-method=\"unconfirmed\" bearer-required=\"true\" bearer=\"Any\" "
         "network-required=\"true\" network=\"Any\"></quality-of-service>"
         "</push-message></pap>\n";
}

// The HTTP request a push initiator sends: multipart/related, the control entity first.
std::string pap_request(std::uint16_t port, const std::string& push_id, const std::string& type,
                        const std::string& document) {
  const std::string boundary = "lanyou-pap-boundary";
  const std::string body = "--" + boundary + "\r\nContent-Type: application/xml\r\n\r\n" + pap_control(push_id) +
                           "\r\n--" + boundary + "\r\nContent-Type: " + type + "\r\n\r\n" + document + "\r\n--" +
                           boundary + "--\r\n";
  return std::string("POST ") + kPpgPath + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
         "\r\nContent-Type: multipart/related; boundary=" + boundary +
         "; type=\"application/xml\"\r\n"
         "Content-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(KannelPushProxyTest, PapRequestsReachTheBrowsersPushListener) {
  if (!KannelGateway::installed()) GTEST_SKIP() << "Kannel is not installed; scripts/install-deps.sh installs it";
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<InboxEntry> arrived;
  std::string log;
  PushListenerOptions options;  // 127.0.0.1:2948, where Kannel sends connectionless pushes
  options.decode_wbxml = filter::push_decoder();
  options.log = [&](std::string_view line) {
    std::lock_guard lock(mutex);
    log.append(line).append("\n");
  };
  options.arrived = [&](const InboxEntry& entry) {
    std::lock_guard lock(mutex);
    arrived.push_back(entry);
    changed.notify_all();
  };
  PushListener listener(std::move(options));
  ASSERT_NO_THROW(listener.start()) << "UDP 127.0.0.1:2948 is taken";

  std::string error;
  auto gateway = KannelGateway::start(error, {.push_proxy = true});
  ASSERT_TRUE(gateway) << error;

  struct Case {
    std::string type;
    std::string document;
    PushKind kind;
    PushAction action;
    std::string text;
  };
  const Case cases[] = {
      {"text/vnd.wap.si",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE si PUBLIC \"-//WAPFORUM//DTD SI 1.0//EN\" "
       "\"http://www.wapforum.org/DTD/si.dtd\">\n<si><indication href=\"http://127.0.0.1/news\" si-id=\"n1\" "
       "action=\"signal-high\" created=\"2027-01-02T08:00:00Z\">Morning news</indication></si>\n",
       PushKind::service_indication, PushAction::signal_high, "Morning news"},
      {"text/vnd.wap.sl",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE sl PUBLIC \"-//WAPFORUM//DTD SL 1.0//EN\" "
       "\"http://www.wapforum.org/DTD/sl.dtd\">\n<sl href=\"http://127.0.0.1/news\" action=\"execute-low\"/>\n",
       PushKind::service_loading, PushAction::execute_low, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const std::size_t before = arrived.size();
    const std::string push_id = "lanyou-" + std::to_string(before) + "@127.0.0.1";
    const std::string answer = test_support::raw_exchange(
        gateway->ppg_port(), pap_request(gateway->ppg_port(), push_id, c.type, c.document), 10s, "</pap>");
    // 202 and PAP's code 1001: accepted for processing.
    EXPECT_TRUE(answer.starts_with("HTTP/1.1 202")) << answer << "\n" << gateway->logs();
    EXPECT_NE(answer.find("code =\"1001\""), std::string::npos) << answer;
    std::unique_lock lock(mutex);
    ASSERT_TRUE(changed.wait_for(lock, 15s, [&] { return arrived.size() > before; }))
        << "nothing reached the listener\n"
        << log << gateway->logs();
    const InboxEntry& entry = arrived.back();
    EXPECT_EQ(entry.message.kind, c.kind);
    EXPECT_EQ(entry.message.action, c.action);
    EXPECT_EQ(entry.message.href, "http://127.0.0.1/news");
    EXPECT_EQ(entry.message.text, c.text);
    EXPECT_EQ(entry.sender, "127.0.0.1:9200") << "from the gateway's connectionless port";
  }
  EXPECT_EQ(listener.entries().size(), 2u);
}

}  // namespace
}  // namespace lanyou::wsp::kannel_tests
