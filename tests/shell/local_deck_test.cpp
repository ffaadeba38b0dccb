// Decks opened from disk in the real window: typed "file:" addresses of decks, WBXML decks and
// decks that call WMLScript units run as they do over HTTP, relative links and units resolved
// against the file's folder; web pages cannot reach them; an edited deck comes back in the card
// it showed; and the phone's keys press the softkeys and move the focus.
#include "tests/shell/shell_fixture.h"
#include "tests/support/card_helpers.h"
#include "tests/support/bytes.h"
#include "web/local_decks.h"

#include <gdk/gdkkeysyms.h>

#include <filesystem>
#include <fstream>

namespace lanyou::shell::window_tests {
namespace {

namespace fs = std::filesystem;

// What the card shows and what a user does to it, in scope of every evaluated script.
const char* const kHelpers = test_support::kCardHelpers;

std::string file_uri(const fs::path& file) { return "file://" + file.string(); }
std::string deck_uri(const fs::path& file) { return "lanyou-deck://" + file.string(); }

// A one-pixel PNG.
const std::string kPixelPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00"
    "\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00\x1f\x15\xc4\x89\x00\x00\x00"
    "\x0d\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\xf0\x1f\x00\x05\x00\x01\xff"
    "\x89\x99\x3d\x1d\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    70);

// A deck of two cards, with an image beside it, whose second card links to a deck in a folder
// below.
const char* const kTwoCards = R"wml(<?xml version="1.0" encoding="UTF-8"?>
<wml><card id="one" title="First"><p>First card <img src="pixel.png" alt=""/><a href="#two">To two</a></p></card>
<card id="two" title="Second"><p>Second card <a href="sub/other.wml">Other</a></p></card></wml>
)wml";
const char* const kOther = R"wml(<?xml version="1.0"?>
<wml><card title="Other"><p>The other deck <a href="../deck.wml#two">Back</a></p></card></wml>
)wml";

class LocalDeckTest : public ShellTest {
 protected:
  test_support::Response serve(const test_support::Request& request) override {
    // A web page that tries to read and open the local deck in every way a page can.
    const std::string local = deck_uri(decks_.path() / "deck.wml");
    const std::string file = file_uri(decks_.path() / "deck.wml");
    if (request.target == "/probe") {
      return html_page("probe",
                       "<script>window.results = {};\n"
                       "function attempt(name, address) {\n"
                       "  fetch(address).then(function (r) { return r.text(); })\n"
                       "    .then(function (t) { results[name] = 'read ' + t.length; },\n"
                       "          function () { results[name] = 'refused'; });\n"
                       "}\n"
                       "attempt('fetch local', '" +
                           local +
                           "');\n"
                           "attempt('fetch file', '" +
                           file +
                           "');\n"
                           "var x = new XMLHttpRequest();\n"
                           "try { x.open('GET', '" +
                           local +
                           "', false); x.send(); results.xhr = 'read ' + x.responseText.length; }\n"
                           "catch (e) { results.xhr = 'refused'; }\n"
                           "var image = new Image();\n"
                           "image.onload = function () { results.image = 'loaded'; };\n"
                           "image.onerror = function () { results.image = 'refused'; };\n"
                           "image.src = '" +
                           deck_uri(decks_.path() / "pixel.png") +
                           "';\n"
                           "</script>");
    }
    return html_page("page " + request.target);
  }

  // Waits until `script` (with the helpers in scope) gives `expected`; returns its last value.
  std::string until(const std::string& script, const std::string& expected) {
    std::string value;
    wait_for(
        [&] {
          value = evaluate_in_page(std::string(kHelpers) + "\n(function () { try { return String(" + script +
                                   "); } catch (e) { return 'error: ' + e; } })()");
          return value == expected;
        },
        10s);
    return value;
  }

  // Types `address` into the active tab's browser, as the address box hands it over.
  bool open_typed(const std::string& address, const std::string& shown) {
    return load_in_active_tab([&] { form_->active_page()->Browser->navigate(address); }, shown);
  }

  test_support::TempDir decks_;
};

// A typed "file:" address of a deck shows its first card, like a deck over HTTP: its cards, a
// relative link to another deck, a card of it named in the fragment, a deck in a legacy charset,
// and the converted pages' policy (no script but the browser's own; eval refused).
TEST_F(LocalDeckTest, ATypedFileAddressRunsTheDeckAsOverHttp) {
  decks_.write("deck.wml", kTwoCards);
  decks_.write("sub/other.wml", kOther);
  decks_.write("pixel.png", kPixelPng);
  // "中文" in GB2312, which the deck's XML declaration names.
  decks_.write("gbk.wml",
               "<?xml version=\"1.0\" encoding=\"gb2312\"?>\n<wml><card><p>\xd6\xd0\xce\xc4</p></card></wml>");
  open_window("about:blank");
  ASSERT_TRUE(wait_until_loaded("about:blank"));

  ASSERT_TRUE(open_typed(file_uri(decks_.path() / "deck.wml"), deck_uri(decks_.path() / "deck.wml")));
  EXPECT_EQ(until("text()", "First card To two"), "First card To two");
  EXPECT_EQ(until("document.title", "First"), "First");
  EXPECT_EQ(until("document.querySelector('.wml-card img').naturalWidth", "1"), "1") << "the image beside the deck";
  EXPECT_EQ(until("(function () { try { eval('1'); return 'ran'; } catch (e) { return 'refused'; } })()", "refused"),
            "refused");
  EXPECT_EQ(until("press('To two')", "ok"), "ok");
  EXPECT_EQ(until("text() + location.hash", "Second card Other#two"), "Second card Other#two");
  EXPECT_EQ(until("press('Other')", "ok"), "ok");
  ASSERT_TRUE(wait_until_loaded(deck_uri(decks_.path() / "sub/other.wml")));
  EXPECT_EQ(until("text()", "The other deck Back"), "The other deck Back");
  EXPECT_EQ(until("press('Back')", "ok"), "ok");
  EXPECT_EQ(until("text() + location.hash", "Second card Other#two"), "Second card Other#two");

  // Typed as a path, as a file manager's address is copied.
  ASSERT_TRUE(open_typed((decks_.path() / "gbk.wml").string(), deck_uri(decks_.path() / "gbk.wml")));
  EXPECT_EQ(until("text()", "中文"), "中文");
}

// A WBXML deck on disk is decoded by the helper process and shown as over HTTP; a deck on disk
// runs its units from its folder, once as source and once compiled; and links to "file:" decks
// land on them through the local scheme.
TEST_F(LocalDeckTest, WbxmlDecksUnitsAndFileLinksFromDisk) {
  decks_.write("two_cards.wmlc", test_support::read_file_bytes(fs::path(LANYOU_WBXML_FIXTURES) / "two_cards.wmlc"));
  const fs::path units = LANYOU_WMLSCRIPT_UNITS;
  for (const std::string unit : {"browser.wmls", "browser.wmlsc"}) {
    decks_.write("units/" + unit, test_support::read_file_bytes(units / unit));
    decks_.write(unit + "/deck.wml", R"wml(<?xml version="1.0"?>
<wml><card id="form" title="Age" onenterforward="../units/)wml" +
                                         unit + R"wml(#greet()">
<p>Age: <input name="age"/> <anchor>Check<go href="../units/)wml" +
                                         unit + R"wml(#validateAge()"/></anchor></p></card>
<card id="next" title="Next"><p>Next year you are $(years).</p></card></wml>)wml");
  }
  open_window("about:blank");
  ASSERT_TRUE(wait_until_loaded("about:blank"));

  ASSERT_TRUE(open_typed(file_uri(decks_.path() / "two_cards.wmlc"), deck_uri(decks_.path() / "two_cards.wmlc")));
  EXPECT_EQ(until("text()", "你好 世界 & 下一页"), "你好 世界 & 下一页");
  EXPECT_EQ(until("press('下一页')", "ok"), "ok");
  EXPECT_EQ(until("text()", "Name:"), "Name:");

  for (const std::string unit : {"browser.wmls", "browser.wmlsc"}) {
    SCOPED_TRACE(unit);
    const fs::path deck = decks_.path() / unit / "deck.wml";
    ASSERT_TRUE(open_typed(file_uri(deck), deck_uri(deck)));
    EXPECT_EQ(until("window.lanyouWml && lanyouWml.getVar('greeting')", "Hello, "), "Hello, ");
    EXPECT_EQ(until("type(0, 'abc') + press('Check')", "okok"), "okok");
    EXPECT_EQ(until("dialog()", "Not an age: abc确定"), "Not an age: abc确定");
    EXPECT_EQ(until("press('确定') + type(0, '41') + press('Check')", "okokok"), "okokok");
    EXPECT_EQ(until("text() + location.hash", "Next year you are 42.#next"), "Next year you are 42.#next");
  }

  // A deck's absolute "file:" link, and a link of a "file:" page (the engine's own path, which
  // a dropped file takes too), lead to the local-deck address of the file.
  const fs::path wmlc = decks_.path() / "two_cards.wmlc";
  const fs::path linking =
      decks_.write("linking.wml", "<wml><card><p><a href=\"" + file_uri(wmlc) + "\">Compiled</a></p></card></wml>");
  const fs::path index =
      decks_.write("index.html", "<a id=\"go\" href=\"two_cards.wmlc\" style=\"display:block;height:300px\">decks</a>");
  ASSERT_TRUE(open_typed(file_uri(linking), deck_uri(linking)));
  EXPECT_TRUE(load_in_active_tab([&] { until("press('Compiled')", "ok"); }, deck_uri(wmlc)));
  EXPECT_EQ(until("text()", "你好 世界 & 下一页"), "你好 世界 & 下一页");
  ASSERT_TRUE(open_typed(file_uri(index), file_uri(index)));
  EXPECT_TRUE(load_in_active_tab([&] { click_in_page("#go"); }, deck_uri(wmlc)));
  EXPECT_EQ(until("text()", "你好 世界 & 下一页"), "你好 世界 & 下一页");
}

// A web page reads neither a "file:" address nor the local-deck scheme, by fetch, XMLHttpRequest
// or image, and cannot open either in its tab.
TEST_F(LocalDeckTest, WebPagesReachNoLocalFile) {
  decks_.write("deck.wml", kTwoCards);
  decks_.write("pixel.png", kPixelPng);
  open_window(server_.url("/probe"));
  ASSERT_TRUE(wait_until_loaded(server_.url("/probe")));
  const std::string all = "[results['fetch local'], results['fetch file'], results.xhr, results.image].join(' ')";
  EXPECT_EQ(until(all, "refused refused refused refused"), "refused refused refused refused");
  for (const auto& address : {deck_uri(decks_.path() / "deck.wml"), file_uri(decks_.path() / "deck.wml")}) {
    SCOPED_TRACE(address);
    evaluate_in_page("location.href = '" + address + "'; 1");
    // The engine refuses the navigation in the page itself: the tab keeps the web page.
    wait_for([] { return false; }, 1s);
    EXPECT_EQ(form_->active_page()->Browser->state().uri, server_.url("/probe"));
    EXPECT_EQ(until("document.title", "probe"), "probe");
  }
  // The same deck opened by the user shows, so the refusals above were the web page's alone.
  ASSERT_TRUE(open_typed(file_uri(decks_.path() / "deck.wml"), deck_uri(decks_.path() / "deck.wml")));
  EXPECT_EQ(until("text()", "First card To two"), "First card To two");
}

// A deck edited on disk while it is shown comes back in the card it showed, with the variables
// the tab keeps; an editor's save by renaming a new file over the old one counts too.
TEST_F(LocalDeckTest, ADeckEditedOnDiskReloadsIntoTheSameCard) {
  const auto deck = [](const std::string& version) {
    return "<?xml version=\"1.0\"?>\n<wml><card id=\"one\"><p>Start <a href=\"#two\">Go</a></p></card>"
           "<card id=\"two\"><onevent type=\"onenterforward\"><refresh><setvar name=\"seen\" "
           "value=\"yes\"/></refresh></onevent>"
           "<p>" +
           version + " $(seen)</p></card></wml>";
  };
  const fs::path file = decks_.write("deck.wml", deck("Version one"));
  open_window("about:blank");
  ASSERT_TRUE(wait_until_loaded("about:blank"));
  ASSERT_TRUE(open_typed(file_uri(file), deck_uri(file)));
  EXPECT_EQ(until("press('Go')", "ok"), "ok");
  EXPECT_EQ(until("text() + location.hash", "Version one yes#two"), "Version one yes#two");

  // Written in place.
  { std::ofstream(file, std::ios::binary | std::ios::trunc) << deck("Version two"); }
  EXPECT_EQ(until("text() + location.hash", "Version two yes#two"), "Version two yes#two");
  // Saved as editors do: a new file renamed over the old one.
  const fs::path fresh = decks_.write("deck.wml.new", deck("Version three"));
  fs::rename(fresh, file);
  EXPECT_EQ(until("text() + location.hash", "Version three yes#two"), "Version three yes#two");
  EXPECT_EQ(form_->active_page()->Browser->state().uri, deck_uri(file) + "#two");
}

// F1 and F2 press the first and second softkeys (the Menu key the second too); Down and Up move
// the focus between the card's links and fields, as a phone's joystick did.
TEST_F(LocalDeckTest, PhoneKeysPressTheSoftkeysAndMoveTheFocus) {
  const fs::path file = decks_.write("keys.wml", R"wml(<?xml version="1.0"?>
<wml><card id="menu"><do type="accept" label="Yes"><go href="#yes"/></do><do type="options" label="More"><go href="#more"/></do>
<p><a href="#yes">First</a> <input name="name"/> <a href="#more">Last</a></p></card>
<card id="yes"><do type="prev" label="Back"><prev/></do><p>Said yes</p></card>
<card id="more"><do type="prev" label="Back"><prev/></do><p>More here</p></card></wml>)wml");
  open_window("about:blank");
  ASSERT_TRUE(wait_until_loaded("about:blank"));
  ASSERT_TRUE(open_typed(file_uri(file), deck_uri(file)));
  EXPECT_EQ(until("text()", "First Last"), "First Last");
  form_->active_page()->Browser->widget().grab_focus();

  const std::string focused = "(document.activeElement.textContent || document.activeElement.tagName).trim()";
  const struct {
    guint keyval;
    const char* focus;
  } moves[] = {{GDK_KEY_Down, "First"}, {GDK_KEY_Down, "INPUT"}, {GDK_KEY_Down, "Last"}, {GDK_KEY_Up, "INPUT"}};
  for (const auto& move : moves) {
    send_key(move.keyval);
    EXPECT_EQ(until(focused, move.focus), move.focus);
  }

  const struct {
    guint keyval;
    const char* card;
  } softkeys[] = {{GDK_KEY_F1, "Said yes#yes"},
                  {GDK_KEY_F1, "First Last"},
                  {GDK_KEY_F2, "More here#more"},
                  {GDK_KEY_F1, "First Last"},
                  {GDK_KEY_Menu, "More here#more"}};
  for (const auto& softkey : softkeys) {
    send_key(softkey.keyval);
    EXPECT_EQ(until("text() + location.hash", softkey.card), softkey.card);
  }
}

// Which addresses the local-deck scheme takes over, and the files its addresses name.
TEST(LocalDeckAddress, TakesFileAddressesOfDecksAndUnitsOnly) {
  const struct {
    const char* uri;
    std::optional<std::string> local;
  } cases[] = {
      {"file:///home/u/deck.wml", "lanyou-deck:///home/u/deck.wml"},
      {"FILE:///home/u/Deck.WMLC#two", "lanyou-deck:///home/u/Deck.WMLC#two"},
      {"file://localhost/u/calc.wmls?x=1", "lanyou-deck:///u/calc.wmls?x=1"},
      {"file:///u/my%20deck.wmlsc", "lanyou-deck:///u/my%20deck.wmlsc"},
      {"file://other.host/u/deck.wml", std::nullopt},
      {"file:///u/page.html", std::nullopt},
      {"file:///u/deck.wml.txt", std::nullopt},
      {"http://wap.example/deck.wml", std::nullopt},
      {"lanyou-deck:///u/deck.wml", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(web::local_deck_address(c.uri), c.local) << c.uri;

  const struct {
    const char* uri;
    std::optional<fs::path> file;
  } files[] = {
      {"lanyou-deck:///u/my%20deck.wml#two", fs::path("/u/my deck.wml")},
      {"lanyou-deck:///u/sub/../pic.png", fs::path("/u/pic.png")},
      {"lanyou-deck://host/u/deck.wml", std::nullopt},
      {"file:///u/deck.wml", std::nullopt},
  };
  for (const auto& c : files) EXPECT_EQ(web::local_deck_file(c.uri), c.file) << c.uri;
}

}  // namespace
}  // namespace lanyou::shell::window_tests
