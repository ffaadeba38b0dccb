// The push inbox in the real window: with PushListen in the settings file the browser listens,
// an SI sent to it over loopback UDP is announced in the status bar and shows in the 工具 menu's
// "推送收件箱", and opening it loads its address in a new tab and marks it read. A Service
// Loading message opens its address only when its action is execute-high and the user agrees.
#include "tests/shell/shell_fixture.h"

#include <gtkmm/messagedialog.h>

#include "settings/ini_file.h"
#include "tests/shell/window_finder.h"
#include "wsp/push_message.h"
#include "wsp/udp_socket.h"

namespace lanyou::shell::window_tests {
namespace {

class PushInboxWindowTest : public ShellTest {
 protected:
  wsp::PushListener* listen() {
    settings::IniFile(options_.settings_file).write(settings::kSettingSection, "PushListen", "127.0.0.1:0");
    open_window(server_.url("/start"));
    if (!wait_until_loaded(server_.url("/start"))) return nullptr;
    return form_->push_listener();
  }

  // Sends one push datagram to the listener and waits until it has been handled.
  void push(wsp::PushListener& listener, const std::string& type, const std::string& document) {
    std::string error;
    auto sender = wsp::UdpSocket::open("127.0.0.1", listener.port(), error);
    ASSERT_TRUE(sender) << error;
    const std::size_t before = listener.handled();
    ASSERT_FALSE(sender->send(wsp::encode_push_pdu(type, document)));
    ASSERT_TRUE(wait_for([&] { return listener.handled() == before + 1; }));
  }

  static Gtk::Window* shown_window(const std::string& name) {
    for (Gtk::Window* window : Gtk::Window::list_toplevels()) {
      if (window->get_name() == name && window->get_visible()) return window;
    }
    return nullptr;
  }
};

TEST_F(PushInboxWindowTest, APushedSiShowsInTheInboxAndOpensInANewTab) {
  wsp::PushListener* listener = listen();
  ASSERT_NE(listener, nullptr);

  const std::string news = server_.url("/news");
  push(*listener, "text/vnd.wap.si",
       "<si><indication href=\"" + news + "\" si-id=\"n1\" action=\"signal-high\">今日新闻</indication></si>");
  EXPECT_TRUE(wait_for([&] { return ui().StatusBar1().get_text() == "新推送消息：今日新闻（工具 → 推送收件箱）"; }))
      << ui().StatusBar1().get_text();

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

TEST_F(PushInboxWindowTest, ServiceLoadingOpensOnlyAnExecuteHighTheUserAgreesTo) {
  wsp::PushListener* listener = listen();
  ASSERT_NE(listener, nullptr);
  struct Case {
    std::string action;
    std::string answer;  // the button pressed in the question; none when none may come
    bool opens;
  };
  const Case cases[] = {{"execute-high", "打开", true},
                        {"execute-high", "不打开", false},
                        {"execute-low", "", false},
                        {"cache", "", false}};
  int page = 0;
  for (const Case& c : cases) {
    const std::string href = server_.url("/loaded/" + std::to_string(++page));
    SCOPED_TRACE(c.action + " " + c.answer);
    const int pages = form_->page_count();
    push(*listener, "text/vnd.wap.sl", "<sl href=\"" + href + "\" action=\"" + c.action + "\"/>");
    ASSERT_TRUE(wait_for([&] {
      return ui().StatusBar1().get_text() == "新推送（服务加载）：" + href + "（工具 → 推送收件箱）";
    })) << ui().StatusBar1().get_text();
    Gtk::Window* question = shown_window("PushLoadingQuestion");
    if (c.answer.empty()) {
      EXPECT_EQ(question, nullptr) << "only execute-high asks";
    } else {
      ASSERT_NE(question, nullptr);
      auto* dialog = dynamic_cast<Gtk::MessageDialog*>(question);
      ASSERT_NE(dialog, nullptr);
      EXPECT_NE(dialog->property_secondary_text().get_value().raw().find(href), std::string::npos)
          << "names the address";
      Gtk::Button* button = find_button(*dialog, c.answer);
      ASSERT_NE(button, nullptr);
      button->clicked();
      EXPECT_FALSE(dialog->get_visible());
    }
    if (c.opens) {
      ASSERT_EQ(form_->page_count(), pages + 1);
      EXPECT_TRUE(wait_until_loaded(href));
    } else {
      EXPECT_EQ(form_->page_count(), pages);
      EXPECT_TRUE(requests_for("/loaded/" + std::to_string(page)).empty()) << "nothing fetched it";
    }
    bool found = false;
    for (const auto& entry : listener->entries()) {
      if (entry.message.href != href) continue;
      found = true;
      EXPECT_EQ(entry.read, c.opens) << "what was not opened waits unread in the inbox";
    }
    EXPECT_TRUE(found);
  }
}

TEST_F(PushInboxWindowTest, OffByDefault) {
  open_window(server_.url("/start"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/start")));
  EXPECT_EQ(form_->push_listener(), nullptr);
}

}  // namespace
}  // namespace lanyou::shell::window_tests
