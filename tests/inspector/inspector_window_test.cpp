// The deck inspector in the real window: F12 opens it for the tab in front over a deck served on
// loopback in GB2312, with two cards, a timer, a variable, a malformed spot and a WMLScript unit;
// each view shows what the deck and its exchange hold, and the context and timer views act on
// the running card.
#include "inspector/inspector_window.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/bytes.h"
#include "tests/support/card_helpers.h"

#include <gdk/gdkkeysyms.h>

#include <algorithm>

namespace lanyou::shell::window_tests {
namespace {

// Line 6 holds a bare "&", which recovery repairs; "你好" is GB2312 (C4E3 BAC3). The second card
// starts a new context, the third does not.
const std::string kDeck =
    "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n"
    "<!DOCTYPE wml PUBLIC \"-//WAPFORUM//DTD WML 1.1//EN\" \"http://www.wapforum.org/DTD/wml_1.1.xml\">\n"
    "<wml>\n"
    "<card id=\"one\" title=\"\xC4\xE3\xBA\xC3\" ontimer=\"#two\">\n"
    "<onevent type=\"onenterforward\"><refresh><setvar name=\"who\" value=\"world\"/></refresh></onevent>\n"
    "<timer name=\"t\" value=\"600\"/><p>Hello $(who) & co <a href=\"unit.wmls#hello()\">Run</a>"
    " <a href=\"unit.wmls#broken()\">Break</a> <a href=\"browser.wmlsc#card()\">Card</a> <a "
    "href=\"browser.wmlsc#goThenAbort()\">Stop</a> <a href=\"#three\">Three</a></p>\n"
    "</card>\n"
    "<card id=\"two\" title=\"Two\" newcontext=\"true\"><p>Second card</p></card>\n"
    "<card id=\"three\" title=\"Three\"><p>Third card</p></card>\n"
    "</wml>\n";

const std::string kUnit =
    "extern function hello() {\n"
    "  WMLBrowser.setVar(\"who\", \"script\");\n"
    "  WMLBrowser.refresh();\n"
    "}\n"
    "extern function broken() {\n"
    "  Lang.abort(\"stopped here\");\n"
    "}\n";

bool has_row(inspector::TextList& list, const std::function<bool(const inspector::TextRow&)>& wanted) {
  return std::any_of(list.rows().begin(), list.rows().end(), wanted);
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class InspectorTest : public ShellTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    if (request.target == "/deck.wml") {
      return {.status = 200,
              .headers = {{"Content-Type", "text/vnd.wap.wml; charset=gb2312"},
                          {"Cache-Control", "max-age=60"},
                          {"Set-Cookie", "session=abc123; Path=/"},
                          // A site's own field in GBK bytes ("张三"), as Chinese sites send them.
                          {"X-Author", "\xD5\xC5\xC8\xFD"}},
              .body = kDeck};
    }
    if (request.target == "/browser.wmlsc") {
      return {.status = 200,
              .headers = {{"Content-Type", "application/vnd.wap.wmlscriptc"}},
              .body = test_support::read_file_bytes(LANYOU_WMLSCRIPT_UNITS "/browser.wmlsc")};
    }
    if (request.target == "/unit.wmls") {
      return {.status = 200, .headers = {{"Content-Type", "text/vnd.wap.wmlscript"}}, .body = kUnit};
    }
    return ShellTest::serve(request);
  }

  // Opens the deck, waits for its first card and opens the inspector with F12.
  inspector::InspectorWindow& open_inspector() {
    open_window(server_.url("/deck.wml"));
    EXPECT_TRUE(wait_until_loaded(server_.url("/deck.wml")));
    EXPECT_TRUE(wait_for([&] { return contains(card_text(), "Hello world"); })) << card_text();
    send_key(GDK_KEY_F12);
    auto* window = dynamic_cast<inspector::InspectorWindow*>(form_->active_page()->Inspector.get());
    EXPECT_NE(window, nullptr);
    EXPECT_TRUE(wait_for([&] { return window && window->get_visible() && !window->source().rows().empty(); }));
    return *window;
  }

  std::string card_text() { return evaluate_in_page(std::string(test_support::kCardHelpers) + "text()"); }
  std::string text_of(Gtk::TextView& view) { return view.get_buffer()->get_text(); }
};

TEST_F(InspectorTest, ShowsTheDeckAsReceivedItsMessagesAndItsExchange) {
  inspector::InspectorWindow& window = open_inspector();

  // The source, decoded from the charset it came in, which is named; the current card marked.
  EXPECT_TRUE(contains(window.source_summary().get_text(), "字符集：gb2312")) << window.source_summary().get_text();
  ASSERT_GE(window.source().rows().size(), 9u);
  EXPECT_TRUE(contains(window.source().rows()[3][2], "title=\"你好\"")) << window.source().rows()[3][2];
  EXPECT_TRUE(wait_for([&] { return window.source().rows()[3][0] == "▶"; }));

  // libxml2's report of the bare "&" on line 6, and the lint's, each at its place; a click on a
  // message shows its line in the source.
  const auto at_line_6 = [](const char* origin) {
    return [origin](const inspector::TextRow& row) { return row[0] == origin && row[1] == "6" && row[2] != "0"; };
  };
  EXPECT_TRUE(has_row(window.messages(), at_line_6("恢复")));
  EXPECT_TRUE(has_row(window.messages(), at_line_6("检查")));
  const auto& rows = window.messages().rows();
  const auto recovery = std::find_if(rows.begin(), rows.end(), at_line_6("恢复"));
  ASSERT_NE(recovery, rows.end());
  window.views().set_current_page(inspector::InspectorWindow::kMessages);
  window.messages().tree().row_activated(Gtk::TreePath(std::to_string(recovery - rows.begin())),
                                         *window.messages().tree().get_column(0));
  EXPECT_EQ(window.views().get_current_page(), inspector::InspectorWindow::kSource);
  EXPECT_EQ(window.source().selected_row(), 5);

  // The exchange: method, address, status, charset, cache and cookie fields.
  const std::string request = text_of(window.request());
  for (const std::string& part : {"GET " + server_.url("/deck.wml"), std::string("状态：200"),
                                  std::string("Content-Type: text/vnd.wap.wml; charset=gb2312"),
                                  std::string("Cache-Control: max-age=60"), std::string("Set-Cookie: session=abc123"),
                                  std::string("请求头："), std::string("User-Agent: "), std::string("X-Author: ")}) {
    EXPECT_TRUE(contains(request, part)) << part << " not in\n" << request;
  }

  EXPECT_EQ(window.gateway_summary().get_text(), "此页面未经 WAP 网关");
  EXPECT_TRUE(window.gateway_pdus().rows().empty());

  // Loaded again, the deck's request carries the cookie the first response set.
  form_->activate_action("win.reload");
  EXPECT_TRUE(wait_for([&] { return contains(text_of(window.request()), "Cookie: session=abc123\n"); }))
      << text_of(window.request());

  // Ctrl+Shift+I brings the same window back.
  send_key(GDK_KEY_i, GDK_CONTROL_MASK | GDK_SHIFT_MASK);
  EXPECT_EQ(form_->active_page()->Inspector.get(), &window);
}

TEST_F(InspectorTest, ShowsADeckReadFromDisk) {
  const test_support::TempDir decks;
  const auto file = decks.write("local.wml",
                                "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                "<wml><card id=\"a\"><p>Local & deck</p></card></wml>\n");
  open_window(server_.url("/deck.wml"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/deck.wml")));
  form_->OpenTab("file://" + file.string());
  ASSERT_TRUE(wait_for([&] { return contains(card_text(), "Local"); })) << card_text();
  send_key(GDK_KEY_F12);
  auto* window = dynamic_cast<inspector::InspectorWindow*>(form_->active_page()->Inspector.get());
  ASSERT_NE(window, nullptr);
  ASSERT_TRUE(wait_for([&] { return window->source().rows().size() == 2; }));
  EXPECT_TRUE(contains(window->source_summary().get_text(), "字符集：utf-8")) << window->source_summary().get_text();
  EXPECT_EQ(window->source().rows()[1][0], "▶");
  EXPECT_TRUE(has_row(window->messages(), [](const auto& row) { return row[0] == "恢复" && row[1] == "2"; }));
  EXPECT_TRUE(contains(text_of(window->request()), "GET file://" + file.string()));

  // The file changes: the tab reads it again by itself, and the source is the new deck's, at the
  // same address.
  decks.write("local.wml",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
              "<wml>\n<card id=\"a\"><p>Edited deck</p></card>\n</wml>\n");
  ASSERT_TRUE(wait_for([&] { return contains(card_text(), "Edited"); })) << card_text();
  EXPECT_TRUE(wait_for([&] { return window->source().rows().size() == 4; })) << window->source().rows().size();
  ASSERT_GE(window->source().rows().size(), 3u);
  EXPECT_TRUE(contains(window->source().rows()[2][2], "Edited deck")) << window->source().rows()[2][2];
  EXPECT_FALSE(has_row(window->messages(), [](const auto& row) { return row[0] == "恢复"; }))
      << "the old deck's messages went with it";
}

TEST_F(InspectorTest, EditsVariablesHoldsAndFiresTheTimerAndLogsScripts) {
  inspector::InspectorWindow& window = open_inspector();

  // Every variable with its value; an edit goes to the runtime and the card shows it.
  const auto who_is = [&](const std::string& value) {
    return has_row(window.variables(), [&](const auto& row) { return row[0] == "who" && row[1] == value; });
  };
  ASSERT_TRUE(wait_for([&] { return who_is("world"); }));
  const auto& variables = window.variables().rows();
  const auto who = std::find_if(variables.begin(), variables.end(), [](const auto& row) { return row[0] == "who"; });
  auto* cell = dynamic_cast<Gtk::CellRendererText*>(window.variables().tree().get_column_cell_renderer(1));
  ASSERT_NE(cell, nullptr);
  // What the cell's editor sends when the user types a value and presses Enter.
  g_signal_emit_by_name(cell->gobj(), "edited", std::to_string(who - variables.begin()).c_str(), "inspector");
  EXPECT_TRUE(wait_for([&] { return contains(card_text(), "Hello inspector"); })) << card_text();
  EXPECT_TRUE(wait_for([&] { return who_is("inspector"); }));
  EXPECT_TRUE(has_row(window.history(), [&](const auto& row) { return row[1] == server_.url("/deck.wml"); }));

  // The context's history: the card the user came from, then the current one.
  evaluate_in_page(std::string(test_support::kCardHelpers) + "press('Three')");
  ASSERT_TRUE(wait_for([&] { return window.history().rows().size() == 2; }));
  EXPECT_EQ(window.history().rows()[0][1], server_.url("/deck.wml"));
  EXPECT_EQ(window.history().rows()[1][1], server_.url("/deck.wml#three"));
  EXPECT_EQ(window.history().rows()[1][0], "▶");
  form_->activate_action("win.go-back");
  ASSERT_TRUE(wait_for([&] { return contains(card_text(), "Hello inspector"); })) << card_text();

  // WMLScript: the unit loaded with its source, the library calls and the error it stopped at.
  evaluate_in_page(std::string(test_support::kCardHelpers) + "press('Run')");
  EXPECT_TRUE(wait_for([&] { return contains(card_text(), "Hello script"); })) << card_text();
  evaluate_in_page(std::string(test_support::kCardHelpers) + "press('Break')");
  EXPECT_TRUE(wait_for([&] { return !window.errors().rows().empty(); }));
  EXPECT_TRUE(
      has_row(window.units(), [&](const auto& row) { return row[0] == server_.url("/unit.wmls") && row[1] == "200"; }));
  // Beside its source lines, each function's instructions as the engine disassembles them.
  EXPECT_TRUE(wait_for([&] { return contains(text_of(window.unit_source()), "函数 #0 hello"); }))
      << text_of(window.unit_source());
  const std::string listing = text_of(window.unit_source());
  EXPECT_TRUE(contains(listing, "函数 #0 hello：0 个参数，0 个局部变量\n   1  extern function hello() {\n")) << listing;
  const auto line_2 = listing.find("   2    WMLBrowser.setVar(\"who\", \"script\");\n");
  ASSERT_NE(line_2, std::string::npos) << listing;
  EXPECT_TRUE(contains(listing.substr(line_2, listing.find("   3 ") - line_2), "'script'")) << listing;
  EXPECT_TRUE(has_row(window.calls(), [](const auto& row) {
    return row[0] == "WMLBrowser" && row[1] == "setVar" && row[2] == "who, script";
  }));
  // A compiled unit: its instructions alone, the library functions they call named.
  evaluate_in_page(std::string(test_support::kCardHelpers) + "press('Card')");
  ASSERT_TRUE(wait_for([&] { return window.units().rows().size() == 2; }));
  window.units().tree().row_activated(Gtk::TreePath("1"), *window.units().tree().get_column(0));
  EXPECT_TRUE(wait_for([&] { return contains(text_of(window.unit_source()), "WMLBrowser.getCurrentCard"); }))
      << text_of(window.unit_source());
  ASSERT_FALSE(window.errors().rows().empty());
  EXPECT_EQ(window.errors().rows()[0][1], "broken");
  // The line of the unit's source the abort is on.
  EXPECT_EQ(window.errors().rows()[0][2], "函数 #1 第 6 行");
  EXPECT_TRUE(contains(window.errors().rows()[0][3], "stopped here")) << window.errors().rows()[0][3];
  // An abort in a compiled unit, which has no lines: the offset of its Lang.abort call.
  evaluate_in_page(std::string(test_support::kCardHelpers) + "press('Stop')");
  ASSERT_TRUE(wait_for([&] { return window.errors().rows().size() == 2; }));
  EXPECT_EQ(window.errors().rows()[1][1], "goThenAbort");
  EXPECT_EQ(window.errors().rows()[1][2], "函数 #5 偏移 5");

  // The timer: its time left, held, counted down again, then fired at once.
  window.views().set_current_page(inspector::InspectorWindow::kTimer);
  EXPECT_TRUE(wait_for([&] { return contains(window.timer_state().get_text(), "运行中"); }))
      << window.timer_state().get_text();
  window.pause_timer().clicked();
  EXPECT_TRUE(wait_for([&] { return contains(window.timer_state().get_text(), "已暂停"); }));
  const std::string held = window.timer_state().get_text();
  // Several polls later the time left is the same.
  wait_for([] { return false; }, 1200ms);
  EXPECT_EQ(window.timer_state().get_text(), held);
  window.resume_timer().clicked();
  EXPECT_TRUE(wait_for([&] { return contains(window.timer_state().get_text(), "运行中"); }));
  window.fire_timer().clicked();
  EXPECT_TRUE(wait_for([&] { return contains(card_text(), "Second card"); })) << card_text();

  // The second card starts a new context: no variable and no entry before it are left.
  EXPECT_TRUE(wait_for([&] { return !who_is("script") && window.history().rows().size() == 1; }));
  EXPECT_FALSE(has_row(window.variables(), [](const auto& row) { return row[0] == "who"; }));
  EXPECT_TRUE(wait_for([&] { return window.source().rows()[7][0] == "▶"; }));
}

}  // namespace
}  // namespace lanyou::shell::window_tests
