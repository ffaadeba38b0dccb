// Decks as a user meets them: a real WebKit view reaches a loopback origin only through the real
// filtering proxy, which converts each WML, WBXML or script-calling deck and appends the runtime
// (and the WMLScript engine when the deck names a unit). Start with ProxiedDeckTest.
#include "filter/MimeFilter.h"
#include "filter/filter_proxy.h"
#include "tests/support/bytes.h"
#include "tests/support/corpus.h"
#include "tests/support/origin_server.h"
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
#include <vector>

namespace lanyou::runtime::proxied_deck_tests {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;
using test_support::WebPageProbe;

// The runtime moves the page's body, deck element included, out of the document; keep the deck,
// the last element of its type (the filter appends it after the page's own markup). A page may
// name an image "querySelectorAll", so the document's own method is called.
const char* const kDeckKeeper = R"js(
document.addEventListener('DOMContentLoaded', function () {
  var decks = Document.prototype.querySelectorAll.call(document, 'script[type="application/x-lanyou-wml-deck"]');
  window.__deckText = decks.length ? decks[decks.length - 1].textContent : null;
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
    // A text of 100 MB, generated as it goes out at about 50 MB/s.
    if (request.target == "/units/huge.txt") {
      return Response{.headers = {{"Content-Type", "text/plain"}}, .chunked = true, .chunk_size = 64 * 1024,
                      .streamed_size = 100'000'000, .pace = 1ms};
    }
    const auto found = served_.find(request.target.substr(0, request.target.find('?')));
    if (found == served_.end() && every_wbmp_ && request.target.ends_with(".wbmp")) {
      return Response{.headers = {{"Content-Type", "image/vnd.wap.wbmp"}}, .body = *every_wbmp_};
    }
    if (found == served_.end()) return Response{.status = 404, .headers = {{"Content-Type", "text/plain"}}, .body = "none"};
    return Response{.headers = {{"Content-Type", found->second.content_type}}, .body = found->second.body};
  }

  // Loads a path of the origin and waits until that very load has finished.
  void load(const std::string& path) { ASSERT_TRUE(probe_->load(at_origin(path))) << path << " did not load"; }

  std::string evaluate(const std::string& script) { return probe_->evaluate(script); }

  std::string until(const std::string& script, const std::string& expected) {
    return probe_->evaluate_until(script, expected);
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
    test_support::run_ui_loop_until([&] {
      for (const Request& request : origin_.requests()) {
        if (request.target == target) found = request;
      }
      return found.has_value();
    }, 10s);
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
  const std::string images = R"js(Array.prototype.filter.call(document.querySelectorAll('.wml-card img'), function (image) {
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
  const std::string stopped = "The text the script loaded from huge.txt is larger than 1 MiB; the script was stopped.";
  EXPECT_EQ(until("squeeze(document.querySelector('.wml-message').textContent)", stopped), stopped);
  std::optional<test_support::Reply> reply;
  test_support::run_ui_loop_until([&] {
    for (const auto& ended : origin_.replies()) {
      if (ended.target == "/units/huge.txt") reply = ended;
    }
    return reply.has_value();
  }, 20s);
  ASSERT_TRUE(reply.has_value()) << "the origin is still sending the text";
  EXPECT_FALSE(reply->whole);
  EXPECT_LT(reply->body_bytes, 100'000'000u / 4) << "bytes of 100 MB went out";
  EXPECT_EQ(until("press('Greet')", "ok"), "ok");
  EXPECT_EQ(until("lanyouWml.getVar('greeting')", "Hello, "), "Hello, ");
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
                           std::string("GIF89a\x01\0\x01\0\x80\0\0\0\0\0\xff\xff\xff,\0\0\0\0\x01\0\x01\0\0\x02\x02" "D\x01\0;", 35)};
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
      {"link", "<a id=\"x\" href=\"javascript:fetch('/hit/link')\">x</a>", false, "document.getElementById('x').click()"},
      {"iframe", "<iframe src=\"javascript:parent.fetch('/hit/iframe')\"></iframe>"},
      {"srcdoc", "<iframe srcdoc=\"&lt;script&gt;parent.fetch('/hit/srcdoc')&lt;/script&gt;\"></iframe>"},
      {"frame", "<iframe src=\"/framed.html#frame\"></iframe>", false},
      {"object", "<object type=\"text/html\" data=\"/framed.html#object\"></object>", false},
      {"cdata", "<![CDATA[</script><script>fetch('/hit/cdata')</script>]]>"},
      {"fixed id", "<b id=\"lanyou-wml-deck\">x</b>"},
      {"fake deck", "<script type=\"application/x-lanyou-wml-deck\" id=\"lanyou-wml-deck\">" + fake_deck + "</script>"},
      {"guessed nonce",
       "<script type=\"application/x-lanyou-wml-deck\" nonce=\"0123456789abcdef0123456789abcdef\">" + fake_deck + "</script>"},
      {"named members", "<img name=\"currentScript\"/><img name=\"querySelectorAll\"/><img name=\"getElementById\"/>"},
  };
  // Every page is in place before the first load: the origin reads them on its own thread.
  const auto path_of = [&](const Shape& shape) { return "/shape/" + std::to_string(&shape - shapes.data()) + ".wml"; };
  const auto has_payload = [](const Shape& shape) {
    return shape.content.find("hit") != std::string::npos || shape.content.find("framed") != std::string::npos;
  };
  for (const Shape& shape : shapes) {
    served_[path_of(shape)] = {"text/vnd.wap.wml",
                               shape.deck ? "<wml><card id=\"real\" title=\"Real\"><p>Real card " + shape.content + "</p></card></wml>"
                                          : "<html><head></head><body><p>Real page " + shape.content + "</p></body></html>"};
    if (has_payload(shape)) served_["/control" + path_of(shape)] = {"text/html; charset=UTF-8", as_filtered(path_of(shape))};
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
  served_["/timer.wml"] = {"text/vnd.wap.wml", R"wml(<wml><card id="t" title="Timer" ontimer="/refreshed.wml"><timer value="6000"/>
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
