// Decks as a user meets them: a real WebKit view reaches a loopback origin only through the real
// filtering proxy, which converts each WML, WBXML or script-calling deck and appends the runtime
// (and the WMLScript engine when the deck names a unit). Start with ProxiedDeckTest.
#include "filter/filter_proxy.h"
#include "tests/support/bytes.h"
#include "tests/support/corpus.h"
#include "tests/support/origin_server.h"
#include "tests/support/oversized_decks.h"
#include "tests/support/ui_wait.h"
#include "tests/support/web_page_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lanyou::runtime::proxied_deck_tests {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;
using test_support::WebPageProbe;

// The runtime moves the page's body, deck element included, out of the document; keep the deck
// (the element's text and that of the parts that follow it).
const char* const kDeckKeeper = R"js(
document.addEventListener('DOMContentLoaded', function () {
  var element = document.getElementById('lanyou-wml-deck');
  var text = element ? element.textContent : null;
  for (var part = element && element.nextElementSibling; part && part.type === element.type && !part.id; part = part.nextElementSibling) {
    text += part.textContent;
  }
  window.__deckText = text;
});
)js";

// What the card shows and what a user does to it, in scope of every evaluated script.
const char* const kHelpers = R"js(
function squeeze(text) { return String(text).replace(/\s+/g, ' ').trim(); }
function text() {
  var card = document.querySelector('.wml-card');
  return card ? squeeze(card.textContent) : 'no card: ' + squeeze(document.body ? document.body.innerText : '');
}
function dialog() {
  var box = document.querySelector('.wml-dialog');
  return box ? squeeze(box.textContent) : '';
}
function press(label) {
  var all = document.querySelectorAll('.wml-softkey, .wml-card a, .wml-dialog button');
  for (var i = 0; i < all.length; i++) if (all[i].textContent.trim() === label) { all[i].click(); return 'ok'; }
  return 'no ' + label;
}
// Where the line that says a bound cut the card sits (its parent's class), and what it says.
function cutLine() {
  var lines = document.querySelectorAll('.wml-card .wml-cut');
  return lines.length === 1 ? lines[0].parentNode.className + ': ' + lines[0].textContent : lines.length + ' cut lines';
}
function type(index, value) {
  var field = document.querySelectorAll('.wml-card input.wml-input')[index];
  if (!field) return 'no field ' + index;
  field.value = value;
  field.dispatchEvent(new Event('input', {bubbles: true}));
  return 'ok';
}
// The words of the shown card's own text in the deck the page carries, which the card must show:
// text outside the elements a card never shows as content, without variable references (their
// values depend on the context).
function missingWords() {
  if (!window.__deckText || !window.lanyouWml) {
    return 'not rendered: deck ' + typeof window.__deckText + ', runtime ' + typeof window.lanyouWml + ', ' + location.href;
  }
  var bytes = atob(window.__deckText.trim());
  var deck = new DOMParser().parseFromString(decodeURIComponent(escape(bytes)), 'application/xml');
  var cards = deck.getElementsByTagName('card');
  var id = lanyouWml.getCurrentCard();
  var card = cards[0];
  for (var i = 0; id && i < cards.length; i++) if (cards[i].getAttribute('id') === id) card = cards[i];
  var hidden = /^(go|prev|refresh|noop|setvar|postfield|onevent|timer|do|option|optgroup|select|input)$/i;
  var words = [];
  (function walk(node) {
    for (var child = node.firstChild; child && words.length < 8; child = child.nextSibling) {
      if (child.nodeType === 1 && !hidden.test(child.localName)) walk(child);
      if (child.nodeType === 3 || child.nodeType === 4) {
        squeeze(child.data).split(' ').forEach(function (word) {
          if (word && word.indexOf('$') < 0 && words.length < 8) words.push(word);
        });
      }
    }
  })(card);
  window.__wordsChecked = words.length;
  var shown = text();
  return words.filter(function (word) { return shown.indexOf(word) < 0; }).join(' ');
}
)js";

struct Served {
  std::string content_type;
  std::string body;
};

class ProxiedDeckTest : public ::testing::Test {
 protected:
  ProxiedDeckTest() : origin_([this](const Request& request) { return serve(request); }) {
    filter::FilterProxyOptions options;
    options.exe_path_url = at_origin("/");
    // The pages load the runtime's scripts from the proxy itself, as with wml2html --proxy.
    options.runtime_script_base = filter::kOwnResourceBase;
    options.own_resources = filter::own_runtime_scripts();
    options.cache_folder.clear();
    proxy_ = std::make_unique<filter::FilterProxy>(std::move(options));
    proxy_->start();
    // The origin is addressed as "localhost", which the proxy always reaches directly; every
    // other host (the corpus links images and sites of the real world) goes to a loopback port
    // where nothing listens, so no request leaves the machine.
    proxy_->set_upstream("127.0.0.1:1");
    served_["/style/main.css"] = {"text/css", test_support::read_file_bytes(fs::path(LANYOU_SOURCE_DIR) / "resources/style/main.css")};
    probe_ = std::make_unique<WebPageProbe>(test_support::WebPageProbeOptions{
        .proxy_uri = "http://127.0.0.1:" + std::to_string(proxy_->port()),
        .document_start_script = kDeckKeeper,
        .helpers = kHelpers,
        .timeout = 20s});
  }

  ~ProxiedDeckTest() override {
    probe_.reset();
    proxy_->stop();
  }

  std::string at_origin(const std::string& path) const {
    const std::string authority = origin_.authority();
    return "http://localhost" + authority.substr(authority.find(':')) + path;
  }

  Response serve(const Request& request) {
    const auto found = served_.find(request.target.substr(0, request.target.find('?')));
    if (found == served_.end()) return Response{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "none"};
    return Response{.headers = {{"Content-Type", found->second.content_type}}, .body = found->second.body};
  }

  // Loads a path of the origin and waits until that very load has finished.
  void load(const std::string& path) { ASSERT_TRUE(probe_->load(at_origin(path))) << path << " did not load"; }

  std::string evaluate(const std::string& script) { return probe_->evaluate(script); }

  std::string until(const std::string& script, const std::string& expected) {
    return probe_->evaluate_until(script, expected);
  }

  // What the card shows once the tab has had a moment to move on, if it would.
  std::string text_after_a_while() {
    test_support::run_ui_loop_for(500ms);
    return evaluate("text()");
  }

  bool requested(const std::string& target) {
    for (const Request& request : origin_.requests()) {
      if (request.target == target) return true;
    }
    return false;
  }

  OriginServer origin_;
  std::map<std::string, Served> served_;
  std::unique_ptr<filter::FilterProxy> proxy_;
  std::unique_ptr<WebPageProbe> probe_;
};

// Every real deck arrives converted with its deck and the runtime, and shows the card a phone
// would show first with that card's text, without a console error. The one XHTML page carries
// no deck, so its converted page stands.
TEST_F(ProxiedDeckTest, EveryCorpusDeckShowsItsFirstCard) {
  const auto pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  for (const fs::path& page : pages) served_["/corpus/" + page.filename().string()] = {"text/vnd.wap.wml", test_support::read_file_bytes(page)};

  int words_checked = 0;
  for (const fs::path& page : pages) {
    const std::string name = page.filename().string();
    SCOPED_TRACE(name);
    load("/corpus/" + name);
    if (HasFatalFailure()) return;
    if (name.starts_with("098-")) {
      EXPECT_EQ(until("window.__deckText + ' ' + !!document.querySelector('.wml-card')", "null false"), "null false");
      EXPECT_NE(evaluate("squeeze(document.body.innerText)"), "");
    } else {
      EXPECT_EQ(until("missingWords()", ""), "") << evaluate("text()");
      words_checked += std::atoi(evaluate("window.__wordsChecked").c_str());
    }
    EXPECT_EQ(probe_->console_errors(), "");
  }
  EXPECT_GT(words_checked, 400) << "the first cards hold text to check";
}

// A tokenised deck is decoded by the proxy and then shown like any deck: its first card, its
// title, its softkey, and the way on to the second card.
TEST_F(ProxiedDeckTest, WbxmlDeckShowsItsFirstCard) {
  served_["/deck.wmlc"] = {"application/vnd.wap.wmlc",
                           test_support::read_file_bytes(fs::path(LANYOU_WBXML_FIXTURES) / "two_cards.wmlc")};
  load("/deck.wmlc");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(until("text()", "你好 世界 & 下一页"), "你好 世界 & 下一页");
  EXPECT_EQ(evaluate("document.title"), "欢迎 光临");
  EXPECT_EQ(until("press('下一页')", "ok"), "ok");
  EXPECT_EQ(until("text()", "Name:"), "Name:");
  EXPECT_EQ(probe_->console_errors(), "");
}

// A deck whose script checks a field, answers a bad value with a dialog, and otherwise sets a
// variable and moves to the card that shows it; once with the unit as source, once compiled.
// The first card also calls a script as it is entered, before the engine can have registered.
TEST_F(ProxiedDeckTest, WmlScriptValidatesSetsMovesAndShowsADialog) {
  const fs::path units = LANYOU_WMLSCRIPT_UNITS;
  served_["/units/browser.wmls"] = {"text/vnd.wap.wmlscript", test_support::read_file_bytes(units / "browser.wmls")};
  served_["/units/browser.wmlsc"] = {"application/vnd.wap.wmlscriptc", test_support::read_file_bytes(units / "browser.wmlsc")};
  for (const std::string unit : {"browser.wmls", "browser.wmlsc"}) {
    SCOPED_TRACE(unit);
    served_["/" + unit + "/deck.wml"] = {"text/vnd.wap.wml", R"wml(<?xml version="1.0"?>
<wml><card id="form" title="Age" onenterforward="../units/)wml" + unit + R"wml(#greet()">
<p>Age: <input name="age"/> <anchor>Check<go href="../units/)wml" + unit + R"wml(#validateAge()"/></anchor></p></card>
<card id="next" title="Next"><p>Next year you are $(years).</p></card></wml>)wml"};
    load("/" + unit + "/deck.wml");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(until("window.lanyouWml && lanyouWml.getVar('greeting')", "Hello, "), "Hello, ") << "the first card's onenterforward ran the script";
    EXPECT_EQ(until("type(0, 'abc')", "ok"), "ok");
    EXPECT_EQ(until("press('Check')", "ok"), "ok");
    EXPECT_EQ(until("dialog()", "Not an age: abcOK"), "Not an age: abcOK");
    EXPECT_EQ(until("press('OK') + dialog()", "ok"), "ok");
    EXPECT_EQ(until("type(0, '41') + press('Check')", "okok"), "okok");
    EXPECT_EQ(until("text() + location.hash", "Next year you are 42.#next"), "Next year you are 42.#next");
    EXPECT_EQ(evaluate("document.title"), "Next");
    EXPECT_EQ(probe_->console_errors(), "");
    EXPECT_TRUE(requested("/units/" + unit)) << "the unit came through the proxy from the origin";
  }
}

// The line a bound leaves in the card, as the runtime words it.
constexpr const char* kCutLine = "内容过多，其余部分未显示。";
// The message that stops decks moving on by themselves.
constexpr const char* kMovesStopped = "此页不断自动跳转，已停在这里。";

// Decks far larger than any real site's, each with what its card must show once loaded: a
// select holds the first 2,000 options, chosen as the deck asks, with the cut line after them;
// a huge variable shown many times fills the card up to the bound, then the cut line; a card of
// 12,000 elements shows 10,000 of them (its paragraph and 9,999 words); a deck of a hundred
// thousand cards shows its first card and any other. The way on still works where it is shown.
struct OversizedCase {
  std::string name;
  std::string wml;
  std::vector<std::pair<std::string, std::string>> expect;
};

TEST_F(ProxiedDeckTest, OversizedDecksShowTheirCardsCutWhereABoundFalls) {
  const std::string cut_in_select = std::string("wml-select: ") + kCutLine;
  const std::vector<OversizedCase> cases = {
      {"50,000 options",
       test_support::deck_with_options(50000, false),
       {{"document.querySelectorAll('.wml-option').length + ' ' + document.querySelectorAll('.wml-option input:checked').length",
         "2000 1"},
        {"cutLine()", cut_in_select},
        {"document.querySelectorAll('.wml-option')[1999].textContent + ' ' + lanyouWml.getVar('s')", "Option 2000 v1"},
        {"press('End')", "ok"},
        {"text()", "The end"}}},
      {"50,000 options, all chosen",
       test_support::deck_with_options(50000, true),
       {{"document.querySelectorAll('.wml-option input:checked').length", "2000"},
        {"cutLine()", cut_in_select},
        {"(function (v) { return v.length + ' ' + v[0] + ' ' + v[1999]; })(lanyouWml.getVar('s').split(';'))", "2000 v1 v2000"},
        {"press('End')", "ok"},
        {"text()", "The end"}}},
      {"1 MB variable shown 20 times",
       test_support::deck_with_big_variable(1000000, 20),
       {{"cutLine()", std::string("wml-p: ") + kCutLine},
        // Whole values until the bound of 1 MiB (1,048,576 characters) cuts the second short.
        {"String(document.querySelector('.wml-card p').textContent.split('[').map(function (part) { return part.replace(/[^A]/g, '').length; }))",
         "0,1000000,48576,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0"},
        {"press('Next')", "ok"},
        {"text()", "Second card"}}},
      {"12,000 elements",
       test_support::deck_with_elements(12000),
       {{"document.querySelectorAll('.wml-card b').length + ' ' + cutLine()", std::string("9999 wml-p: ") + kCutLine},
        {"document.querySelectorAll('.wml-card a').length", "0"}}},
      {"100,000 cards",
       test_support::deck_with_cards(100000),
       {{"text() + ' ' + document.title", "Card 0 next 0"},
        {"press('next')", "ok"},
        {"text() + location.hash", "Card 1 next#k1"},
        {"location.hash = '#k99999'; 'ok'", "ok"},
        {"text() + ' ' + cutLine()", "Card 99999 next 0 cut lines"}}},
  };
  for (const OversizedCase& row : cases) {
    SCOPED_TRACE(row.name);
    served_["/oversized.wml"] = {"text/vnd.wap.wml", row.wml};
    load("/oversized.wml");
    if (HasFatalFailure()) return;
    for (const auto& [script, expected] : row.expect) EXPECT_EQ(until(script, expected), expected) << script;
    EXPECT_EQ(probe_->console_errors(), "");
    // The next deck starts without this one's variables, which would choose its options.
    evaluate("sessionStorage.clear()");
  }
}

// Two decks that send each other away as they are entered: after eight such moves in a row
// the card stays with a message (the first load and eight more reach the origin), and the
// user's own click still goes on.
TEST_F(ProxiedDeckTest, DecksSendingEachOtherAwayStopWithAMessage) {
  served_["/ping"] = {"text/vnd.wap.wml", test_support::deck_leaving_for("Ping", "/pong", "/home")};
  served_["/pong"] = {"text/vnd.wap.wml", test_support::deck_leaving_for("Pong", "/ping", "/home")};
  served_["/home"] = {"text/vnd.wap.wml", "<wml><card><p>Home page</p></card></wml>"};
  load("/ping");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(until("document.querySelector('.wml-message').textContent", kMovesStopped), kMovesStopped);
  const auto loads = [this] {
    int count = 0;
    for (const Request& request : origin_.requests()) count += request.target == "/ping" || request.target == "/pong";
    return count;
  };
  EXPECT_EQ(loads(), 9);
  EXPECT_EQ(text_after_a_while(), "Ping Home") << "the ninth deck shows its card";
  EXPECT_EQ(loads(), 9) << "no move follows the message";
  EXPECT_EQ(until("press('Home')", "ok"), "ok");
  EXPECT_EQ(until("text()", "Home page"), "Home page");
  EXPECT_EQ(probe_->console_errors(), "");
}

// Ordinary decks carry the runtime alone; the engine travels only with decks that name a unit.
TEST_F(ProxiedDeckTest, OnlyDecksNamingAUnitCarryTheEngine) {
  served_["/plain.wml"] = {"text/vnd.wap.wml", "<wml><card><p>Plain</p></card></wml>"};
  served_["/script.wml"] = {"text/vnd.wap.wml", "<wml><card><p><a href=\"u.WMLS#f()\">Run</a></p></card></wml>"};
  load("/plain.wml");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(until("text() + ' ' + typeof LanyouWmlScript", "Plain undefined"), "Plain undefined");
  load("/script.wml");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(until("text() + ' ' + typeof LanyouWmlScript", "Run object"), "Run object");
}

}  // namespace
}  // namespace lanyou::runtime::proxied_deck_tests
