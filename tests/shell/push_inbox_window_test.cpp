// The push inbox in the real window: with PushListen in the settings file the browser listens,
// an SI sent to it over loopback UDP shows in the 工具 menu's "推送收件箱", and opening it loads
// its address in a new tab and marks it read.
#include "tests/shell/shell_fixture.h"

#include "settings/ini_file.h"
#include "wsp/push_message.h"
#include "wsp/udp_socket.h"

namespace lanyou::shell::window_tests {
namespace {

class PushInboxWindowTest : public ShellTest {};

TEST_F(PushInboxWindowTest, APushedSiShowsInTheInboxAndOpensInANewTab) {
  settings::IniFile(options_.settings_file).write(settings::kSettingSection, "PushListen", "127.0.0.1:0");
  open_window(server_.url("/start"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/start")));
  wsp::PushListener* listener = form_->push_listener();
  ASSERT_NE(listener, nullptr);

  const std::string news = server_.url("/news");
  std::string error;
  auto sender = wsp::UdpSocket::open("127.0.0.1", listener->port(), error);
  ASSERT_TRUE(sender) << error;
  ASSERT_FALSE(sender->send(wsp::encode_push_pdu(
      "text/vnd.wap.si", "<si><indication href=\"" + news + "\" si-id=\"n1\" action=\"signal-high\">今日新闻</indication></si>")));
  ASSERT_TRUE(wait_for([&] { return listener->handled() == 1; }));

  PushInboxWindow& inbox = form_->tools().push_inbox();
  inbox.show(*form_);
  dialogs::ListWindow& list = inbox.window();
  EXPECT_TRUE(list.get_visible());
  ASSERT_EQ(list.keys().size(), 1u);
  list.choose(list.keys()[0]);
  list.run_action("打开");
  ASSERT_EQ(form_->page_count(), 2);
  EXPECT_TRUE(wait_until_loaded(news));
  ASSERT_EQ(listener->entries().size(), 1u);
  EXPECT_TRUE(listener->entries()[0].read);
  EXPECT_EQ(listener->entries()[0].message.text, "今日新闻");
}

TEST_F(PushInboxWindowTest, OffByDefault) {
  open_window(server_.url("/start"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/start")));
  EXPECT_EQ(form_->push_listener(), nullptr);
}

}  // namespace
}  // namespace lanyou::shell::window_tests
