// The WAP gateway in the real window, against the real Kannel gateway on loopback: the 工具
// menu's "WAP 网关…" window turns the setting on, the settings file keeps it, the next deck
// comes through the gateway compiled and shows converted, and once the gateway stops the page
// says in Chinese that the gateway failed, naming it; a setting already in the file holds from
// start-up.
#include "tests/shell/shell_fixture.h"

#include <gtkmm/checkbutton.h>
#include <gtkmm/comboboxtext.h>
#include <gtkmm/entry.h>

#include "filter/wap_gateway.h"
#include "inspector/inspector_window.h"
#include "settings/wap_gateway_setting.h"
#include "tests/shell/window_finder.h"
#include "tests/wsp/kannel_gateway.h"

namespace lanyou::shell::window_tests {
namespace {

using wsp::kannel_tests::KannelGateway;

class WindowGatewayTest : public ShellTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    // Matching by prefix lets "/deck.wml?again" return the same deck under an address that has not
    // been loaded before.
    if (!request.target.starts_with("/deck.wml")) return html_page("start");
    test_support::Response response;
    response.headers = {{"Content-Type", "text/vnd.wap.wml"}};
    response.body =
        "<?xml version=\"1.0\"?>\n<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" "
        "\"http://www.wapforum.org/DTD/wml_1.1.xml\">\n"
        "<wml><card id=\"c\" title=\"Kannel\"><p>Hello through Kannel</p></card></wml>\n";
    return response;
  }

  // Chooses "WAP 网关…" in the 工具 menu and fills its window.
  void set_gateway_in_window(const std::string& address, bool connectionless) {
    // Must be set up before the menu item is activated: the modal window holds this thread, so the
    // fields are filled from ActOnWindow's timer while the call at the end waits. The captured
    // arguments stay valid because the object dies with this function.
    ActOnWindow dialog("WapGatewayDialog", [&](Gtk::Window& window) {
      auto* on = dynamic_cast<Gtk::CheckButton*>(find_named(window, "WapGatewayOn"));
      auto* entry = dynamic_cast<Gtk::Entry*>(find_named(window, "WapGatewayAddress"));
      auto* mode = dynamic_cast<Gtk::ComboBoxText*>(find_named(window, "WapGatewayMode"));
      if (!on || !entry || !mode) {
        ADD_FAILURE() << "the gateway window lacks its fields";
        // Hiding the window lets the modal call return, so a missing field fails the test without
        // waiting for the ten-second limit.
        window.hide();
        return;
      }
      // This makes the helper fit for the first change in a test; a second call would find the
      // gateway already on.
      EXPECT_FALSE(on->get_active()) << "off by default";
      on->set_active(true);
      entry->set_text(address);
      mode->set_active_id(connectionless ? "connectionless" : "session");
      find_button(window, "确定")->clicked();
    });
    choose_in_tools_menu("WAP 网关…");
  }

  // Activates the item whose label matches exactly. ASSERT_NE leaves just this helper when there
  // is none, so the calling test carries on with the failure recorded.
  void choose_in_tools_menu(const std::string& label) {
    Gtk::MenuItem* item = nullptr;
    for (Gtk::Widget* child : form_->tools().menu().get_submenu()->get_children()) {
      if (auto* entry = dynamic_cast<Gtk::MenuItem*>(child); entry && entry->get_label() == label) item = entry;
    }
    ASSERT_NE(item, nullptr) << "the 工具 menu has a " << label << " item";
    item->activate();
  }

  // The traffic window's rows, each as its columns joined by " | ".
  std::vector<std::string> traffic_rows() {
    std::vector<std::string> rows;
    for (const dialogs::ListRow& row : form_->tools().gateway_traffic().rows()) {
      std::string line;
      // Two columns "发出" and "Invoke" become "发出 | Invoke". The checks below search for such
      // joined pieces, so the separator is part of what they match.
      for (const std::string& text : row.texts) line += (line.empty() ? "" : " | ") + text;
      rows.push_back(line);
    }
    return rows;
  }

  // The text must lie within a single row; pieces spread over two rows do not match.
  bool traffic_has(const std::string& text) {
    for (const std::string& row : traffic_rows()) {
      if (row.find(text) != std::string::npos) return true;
    }
    return false;
  }
};

// One run through the whole life of the setting: switched on in the window, used for a deck, seen
// in the traffic window and the inspector, then met with a stopped gateway. The steps build on
// each other, so their order matters.
TEST_F(WindowGatewayTest, DeckComesThroughTheGatewaySetInTheWindowAndAStoppedGatewayIsNamed) {
  if (!KannelGateway::installed()) GTEST_SKIP() << "Kannel is not installed; scripts/install-deps.sh installs it";
  std::string error;
  // An empty result means that Kannel did not start, and `error` then says why.
  auto gateway = KannelGateway::start(error);
  ASSERT_TRUE(gateway) << error;

  open_window(server_.url("/start"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/start")));
  ASSERT_FALSE(form_->filter_proxy()->wap_gateway()) << "off by default";
  set_gateway_in_window(" 127.0.0.1 ", false);
  EXPECT_EQ(ui().StatusBar1().get_text(), "网页将经过 WAP 网关 127.0.0.1:9201（面向连接）获取");
  // The file keeps the trimmed address without the port, so the default is applied when the
  // setting is used and not when it is stored.
  EXPECT_EQ(settings::read_wap_gateway_setting(settings::IniFile(options_.settings_file)),
            (settings::WapGatewaySetting{true, "127.0.0.1", false}));

  const std::string url = server_.url("/deck.wml");
  ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(url); }, url));
  EXPECT_TRUE(wait_for([&] { return page_text().find("Hello through Kannel") != std::string::npos; })) << page_text();
  const auto received = form_->filter_proxy()->deck_as_received(url);
  // Asserted first because the next line looks into the result.
  ASSERT_TRUE(received);
  EXPECT_TRUE(received->wbxml) << "the gateway compiled the deck";
  // back() on an empty list would be undefined, so the list is checked before it.
  ASSERT_FALSE(requests_for("/deck.wml").empty());
  EXPECT_TRUE(requests_for("/deck.wml").back().header("Accept").starts_with("application/vnd.wap.wmlc"))
      << "Kannel asked the site with a phone's Accept list";

  // The 工具 menu's "WAP 网关流量" shows the session PDU by PDU, and follows new ones by itself.
  choose_in_tools_menu("WAP 网关流量");
  EXPECT_TRUE(form_->tools().gateway_traffic().window().get_visible());
  // These pieces follow one session from its Connect to its Disconnect, with the deck's Get and
  // Reply between them. Transaction numbers vary from run to run, so the texts stop at "tid=0x".
  for (const std::string& text :
       {std::string("发出 | Invoke tid=0x"), std::string(" | Connect ("), std::string("收到 | Result tid=0x"),
        std::string(" | ConnectReply "), " | Get " + url + " [", std::string("Accept: application/vnd.wap.wmlc"),
        std::string(" | Reply 200 application/vnd.wap.wmlc"), std::string("发出 | Ack tid=0x"),
        std::string(" | Disconnect (")}) {
    EXPECT_TRUE(traffic_has(text)) << text;
  }
  // Remembered so that the failed load further down can be seen to add rows.
  const std::size_t shown = traffic_rows().size();

  // The tab's inspector shows the same PDUs for its deck, its Get and the Reply, and its 请求 view
  // the gateway's reply.
  form_->activate_action("win.inspect-deck");
  auto* inspector = dynamic_cast<inspector::InspectorWindow*>(form_->active_page()->Inspector.get());
  ASSERT_NE(inspector, nullptr);
  // Visibility alone is not enough: the PDU rows may be filled in after the window shows.
  EXPECT_TRUE(wait_for([&] { return inspector->get_visible() && !inspector->gateway_pdus().rows().empty(); }));
  const std::string summary = inspector->gateway_summary().get_text();
  EXPECT_TRUE(summary.starts_with("经 WAP 网关 127.0.0.1:9201（面向连接）获取")) << summary;
  std::vector<std::string> deck_pdus;
  // Column 0 is left out; the other three are joined like the traffic window's rows, so the same
  // pieces can be looked for in both places.
  for (const auto& row : inspector->gateway_pdus().rows())
    deck_pdus.push_back(row[1] + " | " + row[2] + " | " + row[3]);
  // A Get and its Reply make at least two rows. The check also guards the front() calls below.
  ASSERT_GE(deck_pdus.size(), 2u);
  EXPECT_TRUE(deck_pdus.front().starts_with("发出 | Invoke tid=0x")) << deck_pdus.front();
  EXPECT_NE(deck_pdus.front().find(" | Get " + url + " ["), std::string::npos) << deck_pdus.front();
  // Both pieces must be in the same row: a Result that carries the Reply, not a Result next to
  // some other one.
  EXPECT_TRUE(std::any_of(deck_pdus.begin(), deck_pdus.end(), [](const std::string& pdu) {
    return pdu.starts_with("收到 | Result tid=0x") &&
           pdu.find(" | Reply 200 application/vnd.wap.wmlc") != std::string::npos;
  })) << "the Reply is among the deck's PDUs";
  // The session's set-up and close appear in the traffic window but must not be counted among this
  // deck's PDUs.
  for (const auto& row : inspector->gateway_pdus().rows()) {
    EXPECT_FALSE(row[3].starts_with("Connect") || row[3].starts_with("Disconnect"))
        << "the session's own PDUs are not the deck's: " << row[3];
  }
  const std::string request = inspector->request().get_buffer()->get_text();
  for (const std::string& part : {"GET " + url, std::string("经 WAP 网关：127.0.0.1:9201（面向连接）"),
                                  std::string("状态：200"), std::string("Content-Type: application/vnd.wap.wmlc")}) {
    EXPECT_NE(request.find(part), std::string::npos) << part << " not in\n" << request;
  }

  gateway->stop();
  // The query gives this load an address of its own, so its requests can be told apart from those
  // of the first deck.
  const std::string again = server_.url("/deck.wml?again");
  ASSERT_TRUE(load_in_active_tab([&] { form_->active_page()->Browser->load(again); }, again));
  EXPECT_TRUE(wait_for([&] { return page_text().find("WAP 网关没有响应") != std::string::npos; })) << page_text();
  EXPECT_NE(page_text().find("127.0.0.1:9201"), std::string::npos) << page_text();
  // A silent fallback to fetching the deck directly would leave a request here.
  EXPECT_TRUE(requests_for("/deck.wml?again").empty()) << "nothing went to the site over HTTP";
  // The menu item is not chosen again, so the extra rows can only come from the open window
  // updating itself.
  EXPECT_TRUE(wait_for([&] { return traffic_rows().size() > shown; })) << "the window follows the trace";
  // With nobody answering, the trace ends on the program's own Connect: no ConnectReply follows it
  // and no Get was sent.
  EXPECT_NE(traffic_rows().back().find("发出 | Invoke tid=0x"), std::string::npos) << traffic_rows().back();
  EXPECT_NE(traffic_rows().back().find(" | Connect ("), std::string::npos)
      << "the session the stopped gateway never answered: " << traffic_rows().back();
}

// The setting is written before open_window, so the form finds it while starting up and the dialog
// plays no part.
TEST_F(WindowGatewayTest, TheSettingInTheFileHoldsFromStartUp) {
  settings::IniFile file(options_.settings_file);
  // A port and a mode that differ from the other test's 9201 and connection-oriented session, so
  // defaults could not pass for the stored values.
  settings::write_wap_gateway_setting(file, {true, "127.0.0.1:9300", true});
  open_window(server_.url("/start"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/start")));
  EXPECT_EQ(form_->filter_proxy()->wap_gateway(), (filter::WapGateway{"127.0.0.1", 9300, true}));
}

}  // namespace
}  // namespace lanyou::shell::window_tests
