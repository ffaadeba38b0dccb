// Decks as a user meets them: a real WebKit view reaches a loopback origin only through the real
// filtering proxy, which converts each WML, WBXML or script-calling deck and appends the runtime
// (and the WMLScript engine when the deck names a unit). Start with ProxiedDeckTest.
#include "filter/MimeFilter.h"
#include "filter/filter_proxy.h"
#include "tests/support/bytes.h"
#include "tests/support/corpus.h"
#include "tests/support/origin_server.h"
#include "tests/support/card_helpers.h"
#include "tests/support/oversized_decks.h"
#include "tests/support/ui_wait.h"
#include "tests/support/wbmp_images.h"
#include "tests/support/web_page_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <memory>
#include <optional>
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

// The runtime moves the page's body, deck element included, out of the document; keep the deck:
// the last element of its type that carries a nonce (the filter appends it after the page's own
// markup), and the parts without one that follow it. A page may name an image
// "querySelectorAll", so the document's own method is called.
const char* const kDeckKeeper = R"js(
document.addEventListener('DOMContentLoaded', function () {
  var decks = Document.prototype.querySelectorAll.call(document, 'script[type="application/x-lanyou-wml-deck"]');
  var element = null;
  for (var i = 0; i < decks.length; i++) if (decks[i].nonce) element = decks[i];
  var text = element ? element.textContent : null;
  for (var part = element && element.nextElementSibling; part && part.type === element.type && !part.nonce; part = part.nextElementSibling) {
    text += part.textContent;
  }
  window.__deckText = text;
  // The screen of the first card written ahead, which the runtime puts in the page as it is.
  var ready = Document.prototype.querySelector.call(document, 'template[data-wml-cards]');
  window.__readyScreen = ready ? ready.content.firstElementChild : null;
});
)js";

// What the card shows and what a user does to it, in scope of every evaluated script.
const std::string kHelpers = std::string(test_support::kCardHelpers) + R"js(
function keys() {
  return Array.prototype.map.call(document.querySelectorAll('.wml-softkeys .wml-softkey'), function (k) { return k.textContent; }).join('|');
}
function message() {
  var m = document.querySelector('.wml-message');
  return m && !m.hidden ? squeeze(m.textContent) : '';
}
// The folded select's line and list: "LINE TEXT|open or closed".
function folded(index) {
  var box = document.querySelectorAll('.wml-select-folded')[index || 0];
  if (!box) return 'no folded select';
  return squeeze(box.querySelector('.wml-select-line').textContent) + '|' + (box.querySelector('.wml-select-list').hidden ? 'closed' : 'open');
}
function openFolded(index) {
  document.querySelectorAll('.wml-select-line')[index || 0].click();
  return 'ok';
}
// A key pressed where the focus is.
function keyHere(name) {
  (document.activeElement || document.body).dispatchEvent(new KeyboardEvent('keydown', {key: name, bubbles: true, cancelable: true}));
  return squeeze(document.activeElement && document.activeElement.parentNode ? document.activeElement.parentNode.textContent : '');
}
function pick(label) {
  var rows = document.querySelectorAll('.wml-option');
  for (var i = 0; i < rows.length; i++) if (rows[i].textContent.trim() === label) { rows[i].querySelector('input').click(); return 'ok'; }
  return 'no option ' + label;
}
// Where the line that says a bound cut the card sits (its parent's class), and what it says.
function cutLine() {
  var lines = document.querySelectorAll('.wml-card .wml-cut');
  return lines.length === 1 ? lines[0].parentNode.className + ': ' + lines[0].textContent : lines.length + ' cut lines';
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
    served_["/style/main.css"] = {
        "text/css", test_support::read_file_bytes(fs::path(LANYOU_SOURCE_DIR) / "resources/style/main.css")};
    probe_ = std::make_unique<WebPageProbe>(
        test_support::WebPageProbeOptions{.proxy_uri = "http://127.0.0.1:" + std::to_string(proxy_->port()),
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
    // A text of 100 MB, generated as it goes out at about 50 MB/s.
    if (request.target == "/units/huge.txt") {
      return Response{.headers = {{"Content-Type", "text/plain"}},
                      .chunked = true,
                      .chunk_size = 64 * 1024,
                      .streamed_size = 100'000'000,
                      .pace = 1ms};
    }
    const auto found = served_.find(request.target.substr(0, request.target.find('?')));
    if (found == served_.end() && every_wbmp_ && request.target.ends_with(".wbmp")) {
      return Response{.headers = {{"Content-Type", "image/vnd.wap.wbmp"}}, .body = *every_wbmp_};
    }
    if (found == served_.end())
      return Response{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "none"};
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

  // The request that reached a target, waiting for it until the probe's deadline.
  std::optional<Request> arrival(const std::string& target) {
    std::optional<Request> found;
    test_support::run_ui_loop_until(
        [&] {
          for (const Request& request : origin_.requests()) {
            if (request.target == target) found = request;
          }
          return found.has_value();
        },
        10s);
    return found;
  }

  // Lets what the page started come to an end: a request the page makes now arrives, and a
  // moment more passes, so a request the page made before has had time to arrive too.
  void settle(const std::string& name) {
    evaluate("fetch('/settled/" + name + "'); 'ok'");
    EXPECT_TRUE(arrival("/settled/" + name)) << name;
    test_support::run_ui_loop_for(300ms);
  }

  // The page exactly as the proxy serves a deck at `path`: the same filter over the same bytes.
  std::string as_filtered(const std::string& path) {
    filter::FilterSettings settings{.exe_path_url = at_origin("/"), .runtime_script_base = filter::kOwnResourceBase};
    filter::TStrMimeFilter filter(at_origin(path), settings);
    boost::beast::http::fields header;
    header.set(boost::beast::http::field::content_type, served_.at(path).content_type);
    std::string body = served_.at(path).body;
    EXPECT_TRUE(filter.ReportData(header, body));
    return body;
  }

  OriginServer origin_;
  std::map<std::string, Served> served_;
  // When set, every path ending in ".wbmp" that nothing else answers gets this image.
  std::optional<std::string> every_wbmp_;
  std::unique_ptr<filter::FilterProxy> proxy_;
  std::unique_ptr<WebPageProbe> probe_;
};

// Every real deck arrives converted with its deck and the runtime, and shows the card a phone
// would show first with that card's text, without a console error. The one XHTML page carries
// no deck, so its converted page stands.
TEST_F(ProxiedDeckTest, EveryCorpusDeckShowsItsFirstCard) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const auto pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  for (const fs::path& page : pages)
    served_["/corpus/" + page.filename().string()] = {"text/vnd.wap.wml", test_support::read_file_bytes(page)};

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

// Every corpus deck whose first card the filter writes ahead shows that card as the runtime draws
// it: the screen the runtime took from the page is the screen it has once it has drawn the card
// again itself from the deck (refresh), each once its images have loaded or given way to their
// text, with the same page title, values in its fields and variables. The card's timer is held, so the card stays; a
// deck whose timer moved on before it could be held is not compared.
TEST_F(ProxiedDeckTest, CorpusCardsWrittenAheadAreTheCardsTheRuntimeDraws) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const auto pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  const std::string screen =
      R"js((function () {
      var images = document.querySelectorAll('.wml-card img');
      for (var i = 0; i < images.length; i++) if (!images[i].complete) return 'loading';
      var values = Array.prototype.map.call(document.querySelectorAll('.wml-card input'), function (input) {
        return input.value;
      });
      // Drawing the card again stops its timer first, which leaves the time in the timer's variable.
      var state = JSON.parse(lanyouWml.inspect());
      var variables = state.variables.filter(function (variable) {
        return !state.timer || variable.name !== state.timer.name;
      });
      return document.querySelector('.wml-screen').outerHTML + ' / ' + document.title + ' / ' + values.join('|') +
          ' / ' + JSON.stringify(variables);
    })())js";
  const auto settled = [&] {
    until(screen + ".startsWith('loading') ? 'loading' : 'loaded'", "loaded");
    // An image that failed gives way to its text once its error event has run.
    test_support::run_ui_loop_for(100ms);
    return evaluate(screen);
  };
  int written = 0;
  int compared = 0;
  for (const fs::path& page : pages) {
    const std::string name = page.filename().string();
    served_["/corpus/" + name] = {"text/vnd.wap.wml", test_support::read_file_bytes(page)};
    if (as_filtered("/corpus/" + name).find("<template data-wml-title=") == std::string::npos) continue;
    SCOPED_TRACE(name);
    ++written;
    // No variable left by the deck before is set, so the runtime shows the card written ahead.
    evaluate("sessionStorage.clear(); 'ok'");
    load("/corpus/" + name);
    if (HasFatalFailure()) return;
    ASSERT_EQ(until("window.lanyouWml && document.querySelector('.wml-screen') === window.__readyScreen ? 'adopted' "
                    ": 'not adopted'",
                    "adopted"),
              "adopted");
    if (evaluate("lanyouWml.timer('pause'); JSON.parse(lanyouWml.inspect()).card.index") != "0") continue;
    ++compared;
    const std::string adopted = settled();
    evaluate("lanyouWml.refresh(); lanyouWml.timer('pause'); 'ok'");
    EXPECT_EQ(settled(), adopted);
    EXPECT_EQ(probe_->console_errors(), "");
  }
  std::printf("corpus decks whose first card is written ahead: %d of %zu, compared: %d\n", written, pages.size(),
              compared);
  EXPECT_GE(written * 2, static_cast<int>(pages.size())) << "most decks have their first card written ahead";
  EXPECT_GE(compared, written - 5);
}

// Every corpus deck that shows a WBMP image on its first card shows it drawn: the proxy turns
// each WBMP into PNG, which the view decodes. The images the decks name on other sites are
// answered on loopback too, by the origin standing in as the proxy's upstream.
TEST_F(ProxiedDeckTest, CorpusDecksShowTheirWbmpImages) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const auto pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  every_wbmp_ = test_support::wbmp_image({"#..#", ".##.", ".##.", "#..#"});
  ASSERT_TRUE(proxy_->set_upstream("127.0.0.1:" + std::to_string(origin_.port())));
  // The WBMP images of the shown card, once each has loaded or failed: how many, how many drawn.
  const std::string images =
      R"js(Array.prototype.filter.call(document.querySelectorAll('.wml-card img'), function (image) {
      return /\.wbmp$/i.test(image.getAttribute('src') || '');
    }))js";
  const std::string loaded = images + ".every(function (image) { return image.complete; }) ? 'loaded' : 'loading'";
  const std::string count =
      images + ".length + ' ' + " + images + ".filter(function (image) { return image.naturalWidth === 4; }).length";
  int pages_with_wbmp = 0;
  for (const fs::path& page : pages) {
    const std::string bytes = test_support::read_file_bytes(page);
    if (bytes.find(".wbmp") == std::string::npos) continue;
    const std::string name = page.filename().string();
    SCOPED_TRACE(name);
    served_["/corpus/" + name] = {"text/vnd.wap.wml", bytes};
    load("/corpus/" + name);
    if (HasFatalFailure()) return;
    ASSERT_NE(until("document.querySelector('.wml-card') ? 'shown' : 'no card'", "shown"), "no card");
    ASSERT_EQ(until(loaded, "loaded"), "loaded");
    const std::string seen = evaluate(count);
    const auto blank = seen.find(' ');
    ASSERT_NE(blank, std::string::npos) << seen;
    EXPECT_EQ(seen.substr(blank + 1), seen.substr(0, blank)) << "every WBMP image drawn (shown, drawn)";
    if (seen.substr(0, blank) != "0") ++pages_with_wbmp;
  }
  RecordProperty("pages_showing_wbmp", pages_with_wbmp);
  std::printf("corpus decks showing WBMP images on their first card: %d\n", pages_with_wbmp);
  EXPECT_GE(pages_with_wbmp, 8);
}

// Norwegian and Finnish decks that name no charset show their letters: the converter reads
// them in the Latin charset their bytes fit, and both the converted page and the deck the
// runtime shows say so.
TEST_F(ProxiedDeckTest, UndeclaredLatinDecksShowTheirLetters) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  const auto pages = test_support::corpus_pages();
  ASSERT_GE(pages.size(), 100u) << test_support::missing_corpus_message();
  const struct {
    std::string prefix;
    std::string softkey;  // pressed first, by its label, when not empty
    std::string word;     // then shown on the card
  } cases[] = {
      {"030-", "", "halvm\u00F8rket"},
      {"031-", "", "Kjersti \u00D8stgaard"},
      {"033-", "hae p\u00E4iv\u00E4..", "j\u00E4rvenp\u00E4\u00E4"},
  };
  for (const auto& [prefix, softkey, word] : cases) {
    const auto page = std::find_if(pages.begin(), pages.end(),
                                   [&](const fs::path& path) { return path.filename().string().starts_with(prefix); });
    ASSERT_NE(page, pages.end()) << prefix;
    SCOPED_TRACE(page->filename().string());
    served_["/latin/" + prefix] = {"text/vnd.wap.wml", test_support::read_file_bytes(*page)};
    load("/latin/" + prefix);
    if (HasFatalFailure()) return;
    if (!softkey.empty()) {
      EXPECT_EQ(until("press('" + softkey + "')", "ok"), "ok");
    }
    EXPECT_EQ(until("text().indexOf('" + word + "') >= 0", "true"), "true") << evaluate("text()");
  }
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
  served_["/units/browser.wmlsc"] = {"application/vnd.wap.wmlscriptc",
                                     test_support::read_file_bytes(units / "browser.wmlsc")};
  for (const std::string unit : {"browser.wmls", "browser.wmlsc"}) {
    SCOPED_TRACE(unit);
    served_["/" + unit + "/deck.wml"] = {"text/vnd.wap.wml", R"wml(<?xml version="1.0"?>
<wml><card id="form" title="Age" onenterforward="../units/)wml" + unit +
                                                                 R"wml(#greet()">
<p>Age: <input name="age"/> <anchor>Check<go href="../units/)wml" +
                                                                 unit + R"wml(#validateAge()"/></anchor></p></card>
<card id="next" title="Next"><p>Next year you are $(years).</p></card></wml>)wml"};
    load("/" + unit + "/deck.wml");
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(until("window.lanyouWml && lanyouWml.getVar('greeting')", "Hello, "), "Hello, ")
        << "the first card's onenterforward ran the script";
    EXPECT_EQ(until("type(0, 'abc')", "ok"), "ok");
    EXPECT_EQ(until("press('Check')", "ok"), "ok");
    EXPECT_EQ(until("dialog()", "Not an age: abc确定"), "Not an age: abc确定");
    EXPECT_EQ(until("press('确定') + dialog()", "ok"), "ok");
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
  const std::string cut_in_select = std::string("wml-select-list: ") + kCutLine;
  const std::vector<OversizedCase> cases = {
      {"50,000 options",
       test_support::deck_with_options(50000, false),
       {{"document.querySelectorAll('.wml-option').length + ' ' + document.querySelectorAll('.wml-option "
         "input:checked').length",
         "2000 1"},
        {"cutLine()", cut_in_select},
        {"document.querySelectorAll('.wml-option')[1999].textContent + ' ' + lanyouWml.getVar('s')", "Option 2000 v1"},
        {"press('End')", "ok"},
        {"text()", "The end"}}},
      {"50,000 options, all chosen",
       test_support::deck_with_options(50000, true),
       {{"document.querySelectorAll('.wml-option input:checked').length", "2000"},
        {"cutLine()", cut_in_select},
        {"(function (v) { return v.length + ' ' + v[0] + ' ' + v[1999]; })(lanyouWml.getVar('s').split(';'))",
         "2000 v1 v2000"},
        {"press('End')", "ok"},
        {"text()", "The end"}}},
      {"1 MB variable shown 20 times",
       test_support::deck_with_big_variable(1000000, 20),
       {{"cutLine()", std::string("wml-p: ") + kCutLine},
        // Whole values until the bound of 1 MiB (1,048,576 characters) cuts the second short.
        {"String(document.querySelector('.wml-card p').textContent.split('[').map(function (part) { return "
         "part.replace(/[^A]/g, '').length; }))",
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

// A script's load of a 100 MB text through the filtering proxy stops at the bound of a load: the
// card says so, the origin is left after a small part of the body, and the deck's next script
// runs as usual.
TEST_F(ProxiedDeckTest, AScriptLoadStopsAtItsBoundOnTheWayThroughTheProxy) {
  const fs::path units = LANYOU_WMLSCRIPT_UNITS;
  for (const std::string unit : {"bounds.wmls", "browser.wmls"}) {
    served_["/units/" + unit] = {"text/vnd.wap.wmlscript", test_support::read_file_bytes(units / unit)};
  }
  served_["/deck.wml"] = {"text/vnd.wap.wml", R"wml(<?xml version="1.0"?>
<wml><card id="c" title="Loads"><p><anchor>Load<go href="units/bounds.wmls#loadText('huge.txt')"/></anchor>
<anchor>Greet<go href="units/browser.wmls#greet()"/></anchor></p></card></wml>)wml"};
  load("/deck.wml");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(until("press('Load')", "ok"), "ok");
  const std::string stopped = "脚本从 huge.txt 载入的文本大小超过 1 MiB，脚本已停止。";
  EXPECT_EQ(until("squeeze(document.querySelector('.wml-message').textContent)", stopped), stopped);
  std::optional<test_support::Reply> reply;
  test_support::run_ui_loop_until(
      [&] {
        for (const auto& ended : origin_.replies()) {
          if (ended.target == "/units/huge.txt") reply = ended;
        }
        return reply.has_value();
      },
      20s);
  ASSERT_TRUE(reply.has_value()) << "the origin is still sending the text";
  EXPECT_FALSE(reply->whole);
  EXPECT_LT(reply->body_bytes, 100'000'000u / 4) << "bytes of 100 MB went out";
  EXPECT_EQ(until("press('Greet')", "ok"), "ok");
  EXPECT_EQ(until("lanyouWml.getVar('greeting')", "Hello, "), "Hello, ");
}

// Decks as phones showed them, each through the proxy: a row is a deck and what a user does to it,
// as pairs of a script and the value it must come to give.
TEST_F(ProxiedDeckTest, DecksShowAsPhonesShowedThem) {
  struct Row {
    std::string name;
    std::string wml;
    std::vector<std::pair<std::string, std::string>> steps;
  };
  const std::string years = [] {
    std::string options;
    for (int year = 1990; year < 1996; ++year) {
      options += "<option value=\"" + std::to_string(year) + "\"" + (year == 1995 ? " onpick=\"#done\"" : "") + ">" +
                 std::to_string(year) + "</option>";
    }
    return options;
  }();
  const std::vector<Row> rows = {
      // A published chat writes its paging links with raw "<" and ">".
      {"chat paging links keep their text",
       "<wml><card><p><a href=\"p1.wml\"><<上一页</a> | <a href=\"p3.wml\">下一页>></a><br>1 < 2</p></card></wml>",
       {{"text()", "<<上一页 | 下一页>>1 < 2"},
        {"Array.prototype.map.call(document.querySelectorAll('.wml-card a'), function (a) { return a.textContent; "
         "}).join('|')",
         "<<上一页|下一页>>"}}},
      {"every do of one name shows, the template's by name stays overridden",
       R"(<wml><template><do type="options" label="T"><go href="/t"/></do><do type="help" label="H"><go href="/h"/></do></template>
<card><p>x</p><do type="options" label="A"><go href="/a"/></do><do type="options" label="B"><go href="/b"/></do>
<do label="C"><go href="/c"/></do><do label="D"><go href="/d"/></do><do type="accept"><go href="/ok"/></do></card></wml>)",
       {{"keys()", "A|B|C|D|确定|H"}}},
      {"a paragraph without mode keeps the last one's",
       R"(<wml><card><p mode="nowrap">a</p><p>b</p><p mode="wrap">c</p><p>d</p><p mode="nowrap">e</p><p align="center">f</p></card>
<card id="two"><p>g</p></card></wml>)",
       {{"Array.prototype.map.call(document.querySelectorAll('.wml-card p'), function (p) { return "
         "p.classList.contains('wml-nowrap') ? 'n' : 'w'; }).join('')",
         "nnwwnn"}}},
      {"a long select is one line that opens on demand",
       "<wml><card><p><select name=\"y\" iname=\"yi\" title=\"年份\">" + years +
           "</select></p></card>"
           "<card id=\"done\"><p>选了 $(y) 第 $(yi) 项</p></card></wml>",
       {{"folded()", "年份1990|closed"},
        {"document.querySelectorAll('.wml-select-line').length + ' ' + document.querySelectorAll('.wml-option').length",
         "1 6"},
        {"openFolded() + folded()", "ok年份1990|open"},
        {"keyHere('ArrowDown') + ' ' + keyHere('ArrowDown')", "1991 1992"},
        {"keyHere('Enter') && folded() + ' ' + lanyouWml.getVar('y') + ' ' + lanyouWml.getVar('yi')",
         "年份1992|closed 1992 3"},
        {"openFolded(), keyHere('Escape'), folded() + ' ' + document.activeElement.className",
         "年份1992|closed wml-select-line"},
        {"openFolded() + pick('1995')", "okok"},
        {"text()", "选了 1995 第 6 项"}}},
      {"a long multiple select opens as check boxes",
       R"(<wml><card><p><select name="m" multiple="true" ivalue="1;3"><option value="a">A</option><option value="b">B</option>
<option value="c">C</option><option value="d">D</option><option value="e">E</option></select></p></card></wml>)",
       {{"folded()", "A、C|closed"},
        {"openFolded() + document.querySelectorAll('.wml-select-list input[type=checkbox]').length", "ok5"},
        {"pick('B') + folded() + ' ' + lanyouWml.getVar('m')", "okA、B、C|open a;b;c"}}},
      {"a select of four options stays a list",
       R"(<wml><card><p><select name="s"><option value="1">1</option><option value="2">2</option><option value="3">3</option>
<option value="4">4</option></select></p></card></wml>)",
       {{"document.querySelectorAll('.wml-select-folded').length + ' ' + document.querySelectorAll('.wml-option "
         "input[type=radio]').length",
         "0 4"}}},
      {"telephone functions ask first, in Chinese",
       R"(<wml><card><p><a href="wtai://wp/mc;5550123">拨打电话</a> <a href="wtai://wp/sd;123#">按键</a>
<a href="wtai://wp/ap;5550123;张三">存号码</a> <a href="wtai://wp/xx;1">其他</a> <a href="wtai://wp/mc;">空号</a></p></card></wml>)",
       {{"press('拨打电话') + dialog()", "ok拨打电话 5550123？拨打取消"},
        {"press('取消') + dialog() + location.protocol", "okhttp:"},
        {"press('按键') + dialog()", "ok拨打电话 123#？拨打取消"},
        {"press('取消') + press('存号码') + dialog()", "okok把 张三（5550123） 存入通讯录？保存取消"},
        {"press('取消') + press('其他') + message()", "okok电脑上不能使用此电话功能（wp/xx）。"},
        {"press('空号') + message()", "ok电脑上不能使用此电话功能（wp/mc）。"}}},
  };
  for (const Row& row : rows) {
    served_["/phone/" + std::to_string(&row - rows.data()) + ".wml"] = {"text/vnd.wap.wml; charset=utf-8", row.wml};
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    load("/phone/" + std::to_string(&row - rows.data()) + ".wml");
    ASSERT_FALSE(HasFatalFailure());
    for (const auto& [script, expected] : row.steps) EXPECT_EQ(until(script, expected), expected) << script;
    EXPECT_EQ(probe_->console_errors(), "");
  }
}

// The corpus deck of a card with several softkeys of one kind shows every one of them.
TEST_F(ProxiedDeckTest, CorpusDecksShowEveryDoAndFoldLongSelects) {
  if (auto why = test_support::reason_to_skip_corpus_tests()) GTEST_SKIP() << *why;
  for (const fs::path& page : test_support::corpus_pages()) {
    served_["/corpus/" + page.filename().string()] = {"text/vnd.wap.wml", test_support::read_file_bytes(page)};
  }
  load("/corpus/045-oscie-wiilink-4cards.wml");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(until("keys()", "About (WML)|Social Media|Friend Codes"), "About (WML)|Social Media|Friend Codes");
  load("/corpus/021-klwap-fortune-select-utf8.wml");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(until("String(document.querySelectorAll('.wml-select-folded').length > 0 && "
                  "document.querySelectorAll('.wml-select-list:not([hidden])').length === 0)",
                  "true"),
            "true");
  EXPECT_EQ(probe_->console_errors(), "");
}

// Script that a deck's page brings runs nowhere: not as a script element, an event attribute, a
// script address in a frame, a link or a refresh, script text in CDATA, a frame or plugin of the
// site's, while the runtime still shows the deck; and no element of the page is taken for the
// deck, whatever id or nonce it carries or document member it names. Each payload asks the origin
// for /hit/NAME. The same bytes served without the proxy's header, the control, do run it: the
// policy, not a broken payload, is what stops it.
TEST_F(ProxiedDeckTest, ScriptOfThePageRunsInNoShapeAndTakesNoPartInFindingTheDeck) {
  served_["/framed.html"] = {"text/html", "<script>parent.fetch('/hit/' + location.hash.slice(1))</script>"};
  // A one-pixel GIF, for an image that loads.
  served_["/pixel.gif"] = {"image/gif",
                           std::string("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02"
                                       "D\x01\0;",
                                       35)};
  // "<wml><card><p>Fake card</p></card></wml>" in base64.
  const std::string fake_deck = "PHdtbD48Y2FyZD48cD5GYWtlIGNhcmQ8L3A+PC9jYXJkPjwvd21sPg==";
  struct Shape {
    std::string name;
    std::string content;  // inside the card, or, for a page without a deck, inside its body
    bool deck = true;     // the page is a deck that the runtime shows
    std::string act;      // what the user does once the page stands
  };
  const std::vector<Shape> shapes = {
      {"script", "<script>fetch('/hit/script')</script>"},
      {"onerror", "<img src=\"/missing.png\" onerror=\"fetch('/hit/onerror')\"/>"},
      {"onload", "<img src=\"/pixel.gif\" onload=\"fetch('/hit/onload')\"/>", false},
      {"onclick", "<b id=\"x\" onclick=\"fetch('/hit/onclick')\">x</b>", false, "document.getElementById('x').click()"},
      {"link", "<a id=\"x\" href=\"javascript:fetch('/hit/link')\">x</a>", false,
       "document.getElementById('x').click()"},
      {"iframe", "<iframe src=\"javascript:parent.fetch('/hit/iframe')\"></iframe>"},
      // A frame's script runs once the frame loads, which may come after the runtime took the card
      // over and dropped the converted page with the frame: the page holds no deck, so the
      // control shows the payload run every time.
      {"srcdoc", "<iframe srcdoc=\"&lt;script&gt;parent.fetch('/hit/srcdoc')&lt;/script&gt;\"></iframe>", false},
      {"frame", "<iframe src=\"/framed.html#frame\"></iframe>", false},
      {"object", "<object type=\"text/html\" data=\"/framed.html#object\"></object>", false},
      {"cdata", "<![CDATA[</script><script>fetch('/hit/cdata')</script>]]>"},
      {"fixed id", "<b id=\"lanyou-wml-deck\">x</b>"},
      {"fake deck", "<script type=\"application/x-lanyou-wml-deck\" id=\"lanyou-wml-deck\">" + fake_deck + "</script>"},
      {"guessed nonce", "<script type=\"application/x-lanyou-wml-deck\" nonce=\"0123456789abcdef0123456789abcdef\">" +
                            fake_deck + "</script>"},
      {"named members", "<img name=\"currentScript\"/><img name=\"querySelectorAll\"/><img name=\"getElementById\"/>"},
  };
  // Every page is in place before the first load: the origin reads them on its own thread.
  const auto path_of = [&](const Shape& shape) { return "/shape/" + std::to_string(&shape - shapes.data()) + ".wml"; };
  const auto has_payload = [](const Shape& shape) {
    return shape.content.find("hit") != std::string::npos || shape.content.find("framed") != std::string::npos;
  };
  for (const Shape& shape : shapes) {
    served_[path_of(shape)] = {
        "text/vnd.wap.wml",
        shape.deck ? "<wml><card id=\"real\" title=\"Real\"><p>Real card " + shape.content + "</p></card></wml>"
                   : "<html><head></head><body><p>Real page " + shape.content + "</p></body></html>"};
    if (has_payload(shape))
      served_["/control" + path_of(shape)] = {"text/html; charset=UTF-8", as_filtered(path_of(shape))};
  }
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.name);
    const std::string path = path_of(shape);
    const std::string hit = "/hit/" + shape.name;
    const std::string shown = shape.deck ? "text().indexOf('Real card') === 0 && text().indexOf('Fake') < 0"
                                         : "document.body.textContent.indexOf('Real page') === 0";
    for (const bool proxied : {true, false}) {
      SCOPED_TRACE(proxied ? "through the proxy" : "the control, without the policy");
      if (!proxied && !has_payload(shape)) continue;
      load(proxied ? path : "/control" + path);
      ASSERT_FALSE(HasFatalFailure());
      EXPECT_EQ(until(shown, "true"), "true") << evaluate("document.body.innerHTML");
      if (!shape.act.empty()) evaluate(shape.act);
      if (proxied) {
        settle(std::to_string(&shape - shapes.data()));
        EXPECT_FALSE(requested(hit)) << "the page's script ran";
        if (shape.deck) {
          EXPECT_EQ(until("lanyouWml.getCurrentCard()", "real"), "real");
        }
        EXPECT_EQ(probe_->console_errors(), "");
      } else {
        EXPECT_TRUE(arrival(hit)) << "the payload itself does not run";
      }
    }
  }
}

// What the browser's own scripts do goes on under the policy: a form made from a go anchor is
// sent by the page script with its variables resolved, a back link goes back, and the runtime
// cancels the refresh that the converted page scheduled for a timer, by its own script address.
TEST_F(ProxiedDeckTest, TheBrowsersOwnScriptsWorkUnderThePolicy) {
  served_["/start.html"] = {"text/html", "<p>start</p>"};
  served_["/form.wml"] = {"text/vnd.wap.wml", R"wml(<html><head></head><body><input name="v" value="typed"/>
<anchor>Send<go href="/sent" method="post"><postfield name="n" value="$(v)"/></go></anchor>
<anchor><prev/>Back</anchor></body></html>)wml"};
  served_["/timer.wml"] = {"text/vnd.wap.wml",
                           R"wml(<wml><card id="t" title="Timer" ontimer="/refreshed.wml"><timer value="6000"/>
<p>Waiting</p></card></wml>)wml"};

  load("/form.wml");
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(until("typeof ruzozadav_submit", "function"), "function");
  evaluate("document.querySelector('form input[type=submit]').click()");
  const auto sent = arrival("/sent");
  ASSERT_TRUE(sent) << "the form was not sent";
  EXPECT_EQ(sent->method, "POST");
  EXPECT_EQ(sent->body, "n=typed") << "sent without the page script";

  load("/start.html");
  load("/form.wml");
  ASSERT_FALSE(HasFatalFailure());
  evaluate("document.querySelector('a[href^=\"javascript:\"]').click()");
  EXPECT_EQ(until("location.pathname", "/start.html"), "/start.html");

  load("/timer.wml");
  ASSERT_FALSE(HasFatalFailure());
  EXPECT_EQ(until("text()", "Waiting"), "Waiting");
  EXPECT_EQ(evaluate("window.__lanyouWmlSilenced"), "true") << "the runtime's script address did not run";
  test_support::run_ui_loop_for(3s);
  EXPECT_FALSE(requested("/refreshed.wml")) << "the converted page's two-second refresh went ahead";
  EXPECT_EQ(evaluate("location.pathname"), "/timer.wml");
  EXPECT_EQ(probe_->console_errors(), "");
}

}  // namespace
}  // namespace lanyou::runtime::proxied_deck_tests
