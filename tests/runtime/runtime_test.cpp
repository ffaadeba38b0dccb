// The WML runtime in a real engine: small decks are converted, carry the runtime, load in a
// WebKitGTK view from a loopback origin that records every request, and are driven step by
// step. Start with kCases: each row is a set of decks and the steps a phone user would take.
#include "conversion/wml_converter.h"
#include "text/codepage.h"
#include "runtime/ready_card.h"
#include "runtime/runtime_elements.h"
#include "tests/support/origin_server.h"
#include "tests/support/oversized_decks.h"
#include "tests/support/ui_wait.h"
#include "tests/support/web_page_probe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace lanyou::runtime {
namespace {

using Clock = std::chrono::steady_clock;
using test_support::OriginServer;
using test_support::Request;
using test_support::Response;
using test_support::run_ui_loop_for;
using test_support::run_ui_loop_until;
using test_support::WebPageProbe;

// ---- what a row is made of ------------------------------------------------------------------

// One deck the origin serves at `path`. The converter gets `wml` (in GBK when `gbk` is set); the
// deck element carries `deck_xml` when given (a deck the recovery step could have produced
// differently), otherwise `wml` itself.
struct Deck {
  // The key under which serve() finds the page once it has cut the query from the request target,
  // so it is written without a query. A fragment stays in the browser: loading "/page#b" asks the
  // origin for "/page". If two decks of a row shared a path, the later one would replace the
  // earlier in pages_.
  std::string path;
  std::string wml;
  // Only the converter's input is re-encoded. The deck element is built from the UTF-8 text in
  // either case, so a GBK row feeds the same deck to the two sides in different encodings.
  bool gbk = false;
  // Set by the row that needs the deck element to disagree with the converted page: there the
  // converter sees a proper deck while the runtime is handed something that is not WML.
  std::optional<std::string> deck_xml;
};

// What run_step() switches on. Load, Until, Receive, Body and Header wait for their result; Back
// and Forward only start a navigation, so the step after them has to be one that waits. The
// request checks look at everything the origin has recorded since the row began, not just at what
// came after the previous step.
enum class Do {
  Load,     // load `a` (a path of the origin)
  Until,    // evaluate `a` until it gives `b`
  Back,     // the browser's Back button
  Forward,  // the browser's Forward button
  Receive,  // a request to a target starting with `a` arrives; "METHOD target[ body]" equals `b`
  Body,     // the last request to `a` has a body containing `b`
  Header,   // the last request to `a` has the header "name: value" given in `b`
  Silent,   // no request to a target starting with `a` arrives for `ms` milliseconds
  After,    // at least `ms` milliseconds have passed since the last Load
};

// A plain aggregate that the factory functions below fill in. Fields an action does not use stay
// empty or zero, and run_step() does not read them for that action.
struct Step {
  Do action;
  std::string a;
  std::string b;
  int ms = 0;
};

// `path` may carry a query or a fragment, since it is appended to the origin's address as it
// stands. A second load in the same row keeps the view, its history and the request log.
Step load(std::string path) { return {Do::Load, std::move(path)}; }
// The value must match the script's result exactly, apart from "@", which is expanded in the value
// but not in the script. Scripts therefore return strings, and rows wrap numbers and booleans in
// String() or join them with text. The script may run many times before it matches, so one with a
// side effect must do nothing on the tries that fail.
Step until(std::string script, std::string value) { return {Do::Until, std::move(script), std::move(value)}; }
Step back() { return {Do::Back}; }
Step forward() { return {Do::Forward}; }
// The summary is compared whole, so it fixes the method, the exact escaping of the query and the
// body: "POST /post1 a=1+2&b=%E4%B8%AD" fails if a space goes out as %20 instead of "+".
Step receive(std::string prefix, std::string summary) { return {Do::Receive, std::move(prefix), std::move(summary)}; }
Step body(std::string prefix, std::string part) { return {Do::Body, std::move(prefix), std::move(part)}; }
Step header(std::string prefix, std::string line) { return {Do::Header, std::move(prefix), std::move(line)}; }
// Also serves as a plain pause: no deck links to "/nothing", so silent("/nothing", 300) just gives
// the page 300 ms in which to do something unwanted before the next step checks that the card is
// unchanged.
Step silent(std::string prefix, int ms) { return {Do::Silent, std::move(prefix), {}, ms}; }
// Gives a lower bound and does not wait itself. In the timer row the deck's value of 45 counts
// tenths of a second, thus 4.5 s: silent("/next", 3500) shows it has not fired early, receive()
// waits for it, and after(4500) then checks that the full delay had passed.
Step after(int ms) { return {Do::After, {}, {}, ms}; }

// Shorthands for the page-side helpers below.
Step shows(std::string text) { return until("text()", std::move(text)); }
// The page-side press() clicks only when it finds the label and otherwise returns a "no ..." text,
// so polling it until "ok" waits for the link or key to appear and clicks it once. The label is
// pasted into a single-quoted script string, so it must not contain an apostrophe or a backslash.
Step press(const std::string& label) { return until("press('" + label + "')", "ok"); }

// A row is self-contained: the test framework builds a new fixture for it, with its own origin,
// request log and web view, so variables and history do not carry over from one row to the next.
struct Case {
  std::string name;
  std::vector<Deck> decks;
  // Run in order and stopped at the first fatal failure, as later steps depend on the page the
  // earlier ones left behind.
  std::vector<Step> steps;
  // How many console errors the pages may log (only the deliberately broken deck logs one).
  int console_errors = 0;
  // False loads the pages with the scripts of their markup turned off.
  bool page_scripts = true;
};

// Test names and failure messages show a row by its name.
void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }

// Functions every evaluated script may call: what the card shows and what a user does to it.
const char* const kHelpers = R"js(
function text() {
  var card = document.querySelector('.wml-card');
  return card ? card.textContent.replace(/\s+/g, ' ').trim() : 'no card: ' + document.body.innerText.replace(/\s+/g, ' ').trim();
}
function keys() {
  return Array.prototype.map.call(document.querySelectorAll('.wml-softkeys .wml-softkey'), function (k) { return k.textContent; }).join('|');
}
function message() {
  var m = document.querySelector('.wml-message');
  return m && !m.hidden ? m.textContent : '';
}
function press(label) {
  var all = document.querySelectorAll('.wml-softkey, .wml-card a, .wml-dialog button');
  for (var i = 0; i < all.length; i++) if (all[i].textContent.trim() === label) { all[i].click(); return 'ok'; }
  return 'no ' + label + ' among: ' + Array.prototype.map.call(all, function (e) { return e.textContent.trim(); }).join('|');
}
function pick(label) {
  var rows = document.querySelectorAll('.wml-option');
  for (var i = 0; i < rows.length; i++) if (rows[i].textContent.trim() === label) { rows[i].querySelector('input').click(); return 'ok'; }
  return 'no option ' + label;
}
function type(index, value) {
  var field = document.querySelectorAll('.wml-card input.wml-input')[index];
  if (!field) return 'no field ' + index;
  field.focus();
  field.value = value;
  field.dispatchEvent(new Event('input', {bubbles: true}));
  return 'ok';
}
function key(name) {
  document.body.dispatchEvent(new KeyboardEvent('keydown', {key: name, bubbles: true, cancelable: true}));
  return 'ok';
}
)js";

// Builds well-formed nesting of a chosen depth: nested_bold(2) gives "<b><b>deep text</b></b>".
// Opening and closing tags are collected apart and joined around the text, and since the closing
// tags are identical their order does not matter. Depth 0 gives the bare text.
std::string nested_bold(int depth) {
  std::string open, close;
  for (int i = 0; i < depth; ++i) {
    open += "<b>";
    close += "</b>";
  }
  return open + "deep text" + close;
}

// ---- the table --------------------------------------------------------------------------------

const std::vector<Case>& cases() {
  // Built on the first call, so it does not depend on the order in which static objects are set
  // up. Expected texts follow from the decks: in the multiple-select row ivalue "1;3" starts with
  // a and c chosen, pick('B') adds b and pick('A') removes a, which leaves [b;c] and the indexes
  // [2;3], while the select without a preset falls to its first option, p. In the variables row n
  // is "!" because $(who) was still unset when the task's setvar values were worked out.
  static const std::vector<Case> table = {
      {"CardsHistoryAndTitles",
       {{"/page", R"wml(<?xml version="1.0"?><wml>
<card id="one" title="Hello World"><p>First card <a href="#two">Second</a>
<anchor>Go back<prev/></anchor></p></card>
<card id="two" title="Card Two"><p>Second card <anchor>Back again<prev/></anchor></p></card></wml>)wml"}},
       {load("/page"), shows("First card Second Go back"), until("document.title", "Hello World"),
        until("getComputedStyle(document.querySelector('.wml-softkeys')).display + ' ' + "
              "document.querySelectorAll('.wml-card p').length",
              "none 1"),
        press("Second"), shows("Second card Back again"), until("document.title + location.hash", "Card Two#two"),
        back(), shows("First card Second Go back"), forward(), shows("Second card Back again"), press("Back again"),
        shows("First card Second Go back"),
        // prev on the deck's first entry has nowhere to go in this context: nothing happens.
        press("Go back"), silent("/nothing", 300), shows("First card Second Go back")}},

      {"FragmentNamesTheFirstCard",
       {{"/page", R"wml(<wml><card id="a"><p>Alpha</p></card><card id="b"><p>Beta</p></card></wml>)wml"}},
       {load("/page#b"), shows("Beta")}},

      {"SoftkeysFromTemplateAndCard",
       {{"/page", R"wml(<wml><template>
<do type="accept" label="Next"><go href="#two"/></do><do type="help"><go href="/help"/></do>
<do type="options" name="menu" label="Menu"><go href="/menu"/></do></template>
<card id="one"><p>One</p><do type="options" name="menu" label="Own menu" optional="true"><go href="#two"/></do></card>
<card id="two"><p>Two</p><do type="accept"><noop/></do><do type="vnd.extra"><prev/></do><do type="delete"><refresh/></do></card></wml>)wml"}},
       {load("/page"), until("keys()", "Own menu|Next|帮助"),
        until("String(document.querySelector('.wml-softkey-optional').textContent)", "Own menu"), press("Next"),
        shows("Two"), until("keys()", "extra|删除|帮助|Menu"), press("帮助"), receive("/help", "GET /help")}},

      {"VariablesInTextAndAttributes",
       {{"/page", R"wml(<wml><card id="one"><p>
<a href="#two">Set</a><anchor>Task<go href="#two"><setvar name="who" value="A&amp;B c"/><setvar name="n" value="$(who)!"/></go></anchor>
</p></card><card id="two" title="For $(who)"><p>[$who] [$(who)] [$(who:e)] [$(who:escape)] [$(n)] [$(who:n)] [$$who] [$(none)]
<a href="/show?v=$(who)&amp;w=$(who:n)" title="$(who)">Link</a></p></card></wml>)wml"}},
       {load("/page"), press("Task"), shows("[A&B c] [A&B c] [A%26B%20c] [A%26B%20c] [!] [A&B c] [$who] [] Link"),
        until("document.title + '|' + document.querySelector('.wml-card a').title", "For A&B c|A&B c"), press("Link"),
        receive("/show", "GET /show?v=A%26B%20c&w=A&B%20c")}},

      {"SelfReferringVariablesStayText",
       {{"/page",
         R"wml(<wml><card><onevent type="onenterforward"><refresh><setvar name="a" value="$(a)$(a)x"/><setvar name="b" value="$$(b)"/></refresh></onevent>
<p>[$(a)] [$(b)]</p></card></wml>)wml"}},
       {load("/page"), shows("[x] [$(b)]")}},

      {"InputAndPostfieldsGoOutWithGet",
       {{"/page", R"wml(<wml><card id="c" title="Form"><p>Name <input name="name" value="x"/>
<input name="pw" type="password" maxlength="4" size="6" title="Secret"/> <a href="/typed?n=$(name)">Typed</a></p>
<do type="accept" label="Send"><go href="/result?sid=7"><postfield name="who" value="$(name)"/><postfield name="pw" value="$pw"/></go></do></card></wml>)wml"}},
       {load("/page"),
        until("(function(f){return "
              "f[0].value+'|'+f[1].type+'|'+f[1].maxLength+'|'+f[1].size+'|'+f[1].placeholder})(document."
              "querySelectorAll('.wml-input'))",
              "x|password|4|6|Secret"),
        until("type(0, 'Li Lei')", "ok"), press("Typed"), receive("/typed", "GET /typed?n=Li%20Lei"), load("/page"),
        until("type(0, 'Li Lei & co')", "ok"), until("type(1, 'abcd')", "ok"), press("Send"),
        receive("/result", "GET /result?sid=7&who=Li+Lei+%26+co&pw=abcd")}},

      {"PostUrlencodedMultipartCharsetAndReferer",
       {{"/page", R"wml(<?xml version="1.0" encoding="utf-8"?><wml><card><p>
<anchor>Plain<go href="/post1" method="post" sendreferer="true"><postfield name="a" value="1 2"/><postfield name="b" value="&#20013;"/></go></anchor>
<anchor>Multi<go href="/post2" method="post" enctype="multipart/form-data"><postfield name="f" value="v"/></go></anchor>
<anchor>Charset<go href="/get3" accept-charset="gb2312"><postfield name="q" value="&#20013;&#25991;"/></go></anchor>
</p></card></wml>)wml"}},
       {load("/page"), press("Plain"), receive("/post1", "POST /post1 a=1+2&b=%E4%B8%AD"),
        header("/post1", "Content-Type: application/x-www-form-urlencoded"), header("/post1", "Referer: @/page"),
        load("/page"), press("Multi"), body("/post2", "Content-Disposition: form-data; name=\"f\"\r\n\r\nv\r\n"),
        header("/post2", "Content-Type: multipart/form-data; boundary="), load("/page"), press("Charset"),
        receive("/get3", "GET /get3?q=%D6%D0%CE%C4")}},

      {"SelectSinglePicksAndRunsOnpick",
       {{"/page", R"wml(<wml><card id="one"><p><select name="city" iname="ci" title="City">
<option value="bj">Beijing</option><optgroup title="South"><option value="gz" onpick="#two">Guangzhou</option>
<option value="sz"><onevent type="onpick"><go href="/picked?c=$(city)"/></onevent>Shenzhen</option></optgroup></select></p></card>
<card id="two"><p>Picked $(city) at $(ci)</p></card></wml>)wml"}},
       {load("/page"),
        until("lanyouWml.getVar('city') + lanyouWml.getVar('ci') + "
              "document.querySelector('.wml-select-title').textContent + "
              "document.querySelector('.wml-optgroup-title').textContent",
              "bj1CitySouth"),
        until("pick('Guangzhou')", "ok"), shows("Picked gz at 2"), back(), until("pick('Shenzhen')", "ok"),
        receive("/picked", "GET /picked?c=sz")}},

      {"SelectMultipleAndInitialChoice",
       {{"/page", R"wml(<wml><card id="one"><p><select name="m" iname="mi" multiple="true" ivalue="1;3">
<option value="a">A</option><option value="b">B</option><option value="c">C</option></select>
<select name="s" value="y"><option value="x">X</option><option value="y">Y</option></select>
<select name="t"><option value="p">P</option><option value="q">Q</option></select>
<a href="#two">Go</a></p></card><card id="two"><p>[$(m)] [$(mi)] [$(s)] [$(t)]</p></card></wml>)wml"}},
       {load("/page"), until("pick('B')", "ok"), until("pick('A')", "ok"), press("Go"), shows("[b;c] [2;3] [y] [p]")}},

      {"InputFormatBlocksLeavingTheCard",
       {{"/page",
         R"wml(<wml><card><p><input name="pin" format="4N" title="PIN"/><input name="code" format="\X\-aa*N" emptyok="true"/>
<input name="must" emptyok="false"/>
<anchor>Send<go href="/sent?p=$(pin)&amp;c=$(code)"/></anchor><anchor>Stay<refresh/></anchor></p></card></wml>)wml"}},
       {load("/page"), until("type(0, '12ab')", "ok"), press("Send"),
        until("message() + ' ' + (document.querySelector('.wml-invalid') !== null)", "PIN：请输入至多4位数字 true"),
        silent("/sent", 500), until("type(0, '1234')", "ok"), press("Send"), until("message()", "must：此项不能为空"),
        until("type(2, 'x')", "ok"), until("type(1, 'Y-ab5')", "ok"), press("Send"),
        until("message()", "code：请输入“X-”，2个小写字母或符号，任意位数字"), until("type(1, 'X-ab57')", "ok"),
        press("Send"), receive("/sent", "GET /sent?p=1234&c=X-ab57")}},

      {"TimerWaitsItsRealDelayAndTheMetaRefreshNeverFires",
       {{"/page",
         R"wml(<wml><card id="s" title="Splash" ontimer="/next"><timer value="45"/><p>Welcome</p></card></wml>)wml"}},
       {load("/page"), shows("Welcome"), silent("/next", 3500), receive("/next", "GET /next"), after(4500)}},

      {"TimerInTheDeckAndItsVariable",
       {{"/page",
         R"wml(<wml><card id="s" title="Splash"><onevent type="ontimer"><go href="#main"/></onevent><timer name="t" value="8"/><p>Splash</p></card>
<card id="main"><p>Main <a href="#slow">Slow</a></p></card>
<card id="slow" ontimer="#zero"><timer name="left" value="600"/><p>Slow <a href="#main">Leave</a></p></card>
<card id="zero"><timer value="0"/><p>Zero</p></card></wml>)wml"}},
       {load("/page"), shows("Splash"), shows("Main Slow"), until("lanyouWml.getVar('t')", "0"), press("Slow"),
        shows("Slow Leave"), press("Leave"), shows("Main Slow"),
        until("String(+lanyouWml.getVar('left') > 500 && +lanyouWml.getVar('left') <= 600)", "true")}},

      {"EnterEventsForwardAndBackward",
       {{"/page", R"wml(<wml><template><onevent type="onenterbackward"><go href="#back"/></onevent></template>
<card id="one"><onevent type="onenterforward"><refresh><setvar name="v" value="set"/></refresh></onevent>
<p>One $(v) <a href="#two">Two</a></p></card>
<card id="two"><p>Two <anchor>Prev<prev/></anchor></p></card>
<card id="back"><p>Came back</p></card></wml>)wml"}},
       {load("/page"), shows("One set Two"), press("Two"), shows("Two Prev"), press("Prev"), shows("Came back")}},

      {"ContextCrossesDecksUntilNewcontext",
       {{"/page",
         R"wml(<wml><card><p><anchor>Go<go href="/b"><setvar name="x" value="kept"/></go></anchor></p></card></wml>)wml"},
        {"/b", R"wml(<wml><card><p>B has $(x) <a href="/c">C</a> <anchor>Prev<prev/></anchor></p></card></wml>)wml"},
        {"/c", R"wml(<wml><card newcontext="true"><p>C has [$(x)] <anchor>Prev<prev/></anchor></p></card></wml>)wml"}},
       {load("/page"), press("Go"), shows("B has kept C Prev"), press("C"), shows("C has [] Prev"), press("Prev"),
        silent("/nothing", 400), shows("C has [] Prev"), back(), shows("B has C Prev"), press("Prev"), shows("Go")}},

      {"AccessIsCheckedAgainstTheReferringDeck",
       {{"/page", R"wml(<wml><card><p><a href="/secret">Secret</a> <a href="/open">Open</a></p></card></wml>)wml"},
        {"/secret", R"wml(<wml><head><access domain="example.com"/></head><card><p>Secret text</p></card></wml>)wml"},
        {"/open", R"wml(<wml><head><access path="/"/></head><card><p>Open text</p></card></wml>)wml"}},
       {load("/page"), press("Secret"),
        until("document.title + ': ' + text()", "拒绝访问: 此页不接受来自 @/page 的访问。"), load("/page"),
        press("Open"), shows("Open text")}},

      {"MarkupBecomesPhoneLikeHtml",
       {{"/page",
         R"wml(<wml><card title="Markup"><p align="center" mode="nowrap">Centered <b>bold</b> <i>it</i> <u>under</u> <big>big</big> <small>small</small></p>
<pre>  pre  text</pre><p><![CDATA[<b>not bold</b> & raw]]> &#20013;&#x6587; &lt;&amp;</p>
<table columns="2" align="LR"><tr><td>left</td><td>right</td></tr><tr><td>only</td></tr></table>
<fieldset title="Group"><p>inside</p></fieldset><p><img src="/missing.png" alt="Broken picture"/> <img alt="No source" localsrc="x"/>
<a href="/key" accesskey="5">Five</a></p></card></wml>)wml"}},
       {load("/page"),
        until("(function(c){return [c.querySelector('p.wml-align-center.wml-nowrap b').textContent, "
              "c.querySelector('i').textContent, c.querySelector('u').textContent,"
              " c.querySelector('.wml-big').textContent, c.querySelector('small').textContent, "
              "c.querySelector('pre').textContent,"
              " c.querySelectorAll('p')[1].textContent, c.querySelectorAll('tr').length + '' + "
              "c.querySelectorAll('td').length,"
              " c.querySelector('td.wml-align-right').textContent, c.querySelector('legend').textContent,"
              " c.querySelectorAll('b').length].join('|')})(document.querySelector('.wml-card'))",
              "bold|it|under|big|small|  pre  text|<b>not bold</b> & raw \xE4\xB8\xAD\xE6\x96\x87 <&|24|right|Group|1"),
        until("Array.prototype.map.call(document.querySelectorAll('.wml-img-alt'), function (e) { return "
              "e.textContent; }).join('|')",
              "Broken picture|No source"),
        until("key('5')", "ok"), receive("/key", "GET /key")}},

      {"ChineseDeckInGbk",
       {{"/page",
         "<?xml version=\"1.0\" encoding=\"gb2312\"?><wml><card title=\"\xE4\xB8\xAD\xE6\x96\x87 "
         "\xE6\xA0\x87\xE9\xA2\x98\"><p>\xE4\xBD\xA0\xE5\xA5\xBD<input name=\"kw\"/>"
         "<anchor>\xE6\x90\x9C<go href=\"/find\"><postfield name=\"kw\" "
         "value=\"$(kw)\"/></go></anchor></p></card></wml>",
         true}},
       {load("/page"), shows("\xE4\xBD\xA0\xE5\xA5\xBD\xE6\x90\x9C"),
        until("document.title", "\xE4\xB8\xAD\xE6\x96\x87 \xE6\xA0\x87\xE9\xA2\x98"),
        until("type(0, '\xE4\xBD\xA0')", "ok"), press("\xE6\x90\x9C"), receive("/find", "GET /find?kw=%C4%E3")}},

      {"HostileDecksNeverHangOrRunScript",
       {{"/page",
         R"wml(<wml><card id="a" onenterforward="#b"><p>A</p></card><card id="b" onenterforward="#a"><p>B</p></card></wml>)wml"},
        {"/bad",
         R"wml(<wml><card id="x"><p><a href="javascript:alert(1)">Js</a> <anchor>Js2<go href=" java&#9;script:alert(2)"/></anchor>
<a href="wtai://wp/mc;123">Call</a> <select name="s"><option value="1" onpick="#x">Self</option></select>
<img src="javascript:alert(3)" alt="No image"/></p></card></wml>)wml"},
        {"/many", test_support::deck_with_cards(3000)},
        {"/many2", test_support::deck_with_cards(3000)},
        {"/deep", "<wml><card><p>" + nested_bold(250) + "</p></card></wml>"},
        {"/zero", R"wml(<wml><card id="z" ontimer="/fired"><timer value="0"/><p>Zero timer</p></card></wml>)wml"}},
       {load("/page"),
        until("message()", "此页不断自动跳转，已停在这里。"),
        load("/bad"),
        press("Js"),
        until("message()", "此地址无法在这里打开（javascript）。"),
        press("Js2"),
        until("message()", "此地址无法在这里打开（javascript）。"),
        press("Call"),
        until("document.querySelector('.wml-dialog-text').textContent", "拨打电话 123？"),
        press("取消"),
        until("document.querySelectorAll('.wml-dialog').length", "0"),
        until("pick('Self')", "ok"),
        until("pick('Self')", "ok"),
        shows("Js Js2 Call Self No image"),
        until("document.querySelectorAll('a[href^=\"javascript\"], img[src^=\"javascript\"]').length", "0"),
        load("/many2#k2999"),
        shows("Card 2999 next"),
        load("/many"),
        press("next"),
        shows("Card 1 next"),
        load("/deep"),
        shows("deep text"),
        load("/zero"),
        shows("Zero timer"),
        silent("/fired", 500)}},

      {"BrokenDeckElementLeavesTheConvertedPage",
       {{"/page", R"wml(<wml><card title="Kept"><p>Converted text <a href="#x">link</a></p></card></wml>)wml", false,
         "<html>not wml</html>"}},
       {load("/page"), until("text().indexOf('no card: Converted text link')", "0"),
        until("__consoleErrors.length + ' ' + /^Lanyou WML runtime: /.test(__consoleErrors[0]) + ' ' + typeof "
              "window.lanyouWml",
              "1 true undefined")},
       1},

      // The runtime reads a long deck of the plain XML the filter writes on its own (this one holds a
      // value of 100,000 characters), and hands a short one or any other XML to the engine's parser:
      // either way the deck reads as an XML parser reads it.
      {"DeckTextReadsAsAnXmlParserReadsIt",
       {{"/plain",
         "<wml><card title=\"A&#9;B\"><onevent type=\"onenterforward\"><refresh><setvar name=\"big\" value=\"" +
             std::string(100000, 'v') +
             "\"/><setvar name=\"lines\" value=\"x&#10;y\r\nz\"/></refresh></onevent>"
             "<p>one &lt;/script&gt; two\xE2\x80\xA8three&#13;\r\nfour <b>five</b> <br/>six</p></card></wml>"},
        {"/other", R"wml(<!DOCTYPE wml PUBLIC "-//WAPFORUM//DTD WML 1.1//EN" "http://www.wapforum.org/DTD/wml_1.1.xml">
<wml><!-- a note --><card><p><![CDATA[a<b]]> c</p></card></wml>)wml"}},
       {load("/plain"), shows("one </script> two three four five six"),
        until("JSON.stringify(document.querySelector('.wml-card-title').textContent)", R"("A\tB")"),
        until("String(lanyouWml.getVar('big').length)", "100000"),
        until("JSON.stringify(lanyouWml.getVar('lines'))", R"("x\ny z")"), load("/other"), shows("a<b c")}},

      {"WithoutScriptsTheConvertedPageStands",
       {{"/page", R"wml(<wml><card id="a"><p>One</p></card><card id="b"><p>Two</p></card></wml>)wml"}},
       {load("/page"), until("typeof window.lanyouWml + ' ' + /^no card: One.*Two/.test(text())", "undefined true")},
       0,
       false},

      {"ScriptUnitsAndDialogs",
       {{"/page",
         R"wml(<wml><card><p><anchor>Run<go href="/lib/u.wmls#check(1, 'a b')"/></anchor></p></card></wml>)wml"}},
       // The deck names a unit, so the page carries the engine, which finds no script at the
       // address and says so in the card; an engine registered later takes the calls over.
       {load("/page"), press("Run"), until("message().indexOf('脚本 u.wmls 无法运行：')", "0"),
        until("(lanyouWml.registerScriptEngine({run: function (unit, name, args, rt) { rt.setVar('call', unit + ' ' + "
              "name + ' ' + args); rt.confirm('Sure?', 'Yes', 'No', function (ok) { rt.setVar('answer', String(ok)); "
              "}); }}), 'ok')",
              "ok"),
        press("Run"), until("lanyouWml.getVar('call')", "@/lib/u.wmls check 1, 'a b'"), press("No"),
        until("lanyouWml.getVar('answer') + document.querySelectorAll('.wml-dialog').length", "false0")}},
  };
  return table;
}

// ---- the runner ---------------------------------------------------------------------------------

std::string read_file(const std::string& path) {
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
  // string, not an error.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Connects the parts for one row: the constructor turns the row's decks into pages, serve() hands
// them to the web view, the view's requests pile up in server_, and run_step() drives the view
// through probe_ and compares what it shows or sent with the row.
class RuntimeTest : public ::testing::TestWithParam<Case> {
 protected:
  // The handler reads pages_ and style_sheet_, which are constructed after server_ and filled only
  // in the body below. That works because the view asks for its first page in a Load step, after
  // the constructor has finished. GetParam() can already be used here, since the framework sets
  // the parameter before it creates the fixture.
  RuntimeTest()
      : server_([this](const Request& request) { return serve(request); }),
        probe_({.helpers = kHelpers, .page_scripts = GetParam().page_scripts}) {
    // Conversion happens once for each deck, ahead of the steps, so its cost does not count
    // towards the times measured from a Load, and loading a path again serves the same bytes,
    // including the same nonce.
    for (const Deck& deck : GetParam().decks) pages_[deck.path] = page_for(deck);
    // The real style sheet is served because rows depend on it: the first one checks that the
    // computed display of the softkey bar is "none" on a card without softkeys.
    style_sheet_ = read_file(std::string(LANYOU_SOURCE_DIR) + "/resources/style/main.css");
  }

  // What serve() needs to answer for a deck: the finished HTML bytes and the character set to
  // announce for them.
  struct Page {
    std::string html;
    std::string charset;
  };

  // Produces the two versions of a deck that end up in one page: the HTML the converter makes from
  // the original bytes, and behind it the deck itself with the runtime that redraws it. With page
  // scripts off, or with a deck the runtime rejects, the converted part is what remains on show.
  static Page page_for(const Deck& deck) {
    // Decks are written in UTF-8 in the table, so the GBK bytes a real site would send are made
    // here. The deck's own XML declaration has to name a matching encoding; the GBK row says
    // gb2312.
    const std::string wml = deck.gbk ? text::utf8_to_gbk(deck.wml) : deck.wml;
    const auto converted = conversion::ConvertWmlPage(wml, "/");
    // The recovered deck is UTF-8 without its declaration, as the recovery step hands it on.
    std::string xml = deck.deck_xml.value_or(deck.wml);
    // Removes through the end of the declaration: in `<?xml version="1.0"?><wml>` the "?>" is
    // found at 19, so 21 characters go and the text starts at `<wml>`. Left in place, a
    // declaration such as gb2312 would contradict the UTF-8 text it stands on. It must begin the
    // deck and be closed by "?>".
    if (xml.starts_with("<?xml")) xml.erase(0, xml.find("?>") + 2);
    // The runtime's elements begin with a closing template tag, so they have to come after the
    // converted HTML and not in front of it. They are pure ASCII and can be appended to a page in
    // another character set without re-encoding.
    return {converted.html + runtime_elements(xml), converted.PageCharset};
  }

  // Answers every request of the view: first the style sheet, then the row's decks, then a stock
  // reply for anything else. The method plays no part, so a POST to a deck's path would get the
  // deck as well.
  Response serve(const Request& request) {
    // Without a "?" find() gives npos and substr() keeps the whole target.
    const std::string path = request.target.substr(0, request.target.find('?'));
    if (path == "/style/main.css") return Response{.headers = {{"Content-Type", "text/css"}}, .body = style_sheet_};
    if (auto page = pages_.find(path); page != pages_.end()) {
      // The converter's character set goes into the header so that the engine decodes the page's
      // bytes as they were written. The GBK row relies on it to read its Chinese text and then
      // expects the form value to go out as GBK bytes, %C4%E3.
      return Response{.headers = {{"Content-Type", "text/html; charset=" + page->second.charset}},
                      .body = page->second.html};
    }
    // Targets that rows only want to see requested, such as "/help" or "/next", land here and lead
    // to a page reading "received". The same reply serves "/missing.png", which is not a picture,
    // so that row can expect the alt text, and "/lib/u.wmls", where the script engine finds no
    // unit it could run.
    return Response{.headers = {{"Content-Type", "text/plain"}}, .body = "received"};
  }

  // Every request the origin received, one "METHOD target" a line, for failure messages.
  std::string received() {
    std::string list;
    for (const Request& request : server_.requests()) list += request.method + " " + request.target + "\n";
    return list;
  }

  // Returns a copy of the newest request whose target starts with `prefix`, or nothing. It is a
  // plain text prefix: "/show" finds "/show?v=1" but would also find "/shower", so targets within
  // a row should not begin with one another. The scan runs to the end because the log is in order
  // of arrival and the last match wins.
  std::optional<Request> last_request(const std::string& prefix) {
    std::optional<Request> found;
    for (const Request& request : server_.requests()) {
      if (request.target.starts_with(prefix)) found = request;
    }
    return found;
  }

  // "@" in an expected value stands for the origin's address.
  std::string expand(const std::string& text) {
    // Goes character by character and replaces each "@", so "@/page" becomes the origin's address
    // followed by "/page". The address is known only at run time, which is why the table cannot
    // spell it out. An expected value therefore cannot contain a literal "@".
    std::string out;
    for (char c : text) out += c == '@' ? server_.url("") : std::string(1, c);
    return out;
  }

  // Returns void because the ASSERT macros need it: on failure they return from this function
  // only, and the test body has to ask HasFatalFailure() to stop the row.
  void run_step(const Step& step) {
    switch (step.action) {
      case Do::Load:
        // Taken before the load starts, so that the time After measures covers at least the whole
        // life of the page. A timer in the page starts later than this, and a check that its delay
        // has passed cannot fail merely because loading took a while.
        loaded_at_ = Clock::now();
        ASSERT_TRUE(probe_.load(server_.url(step.a))) << "the page did not load";
        break;
      case Do::Until: {
        const std::string expected = expand(step.b);
        // Comparing the returned value, not just a yes or no, makes the failure message show what
        // the page gave, for instance press()'s list of the labels it did find.
        ASSERT_EQ(probe_.evaluate_until(step.a, expected), expected) << step.a;
        break;
      }
      // Only starts the navigation. The rows follow it with an until() or shows(), which polls
      // until the other card or deck is there.
      case Do::Back: webkit_web_view_go_back(probe_.view()); break;
      case Do::Forward: webkit_web_view_go_forward(probe_.view()); break;
      // Waits for a matching request and compares its one-line summary. A request recorded by an
      // earlier step ends the wait at once, so each thing a row wants to receive needs a target of
      // its own.
      case Do::Receive: {
        std::string summary;
        // The result is not needed: if the wait ends with no request, summary is still empty and
        // the comparison below fails, listing what did arrive.
        run_ui_loop_until([&] {
          if (auto request = last_request(step.a)) {
            // The body is added after a space only when there is one, so a GET reads "GET /help"
            // with nothing trailing.
            summary = request->method + " " + request->target + (request->body.empty() ? "" : " " + request->body);
          }
          return !summary.empty();
        });
        ASSERT_EQ(summary, expand(step.b)) << "received:\n" << received();
        break;
      }
      case Do::Body: {
        // Must be fatal, since the next line dereferences the request found here.
        ASSERT_TRUE(run_ui_loop_until([&] { return last_request(step.a).has_value(); }))
            << "nothing reached " << step.a << ", only:\n"
            << received();
        // Looks for a part and not for the whole body, because a multipart body also contains a
        // boundary the row cannot know in advance. A mismatch is recorded and the row goes on.
        EXPECT_NE(last_request(step.a)->body.find(step.b), std::string::npos) << last_request(step.a)->body;
        break;
      }
      case Do::Header: {
        ASSERT_TRUE(run_ui_loop_until([&] { return last_request(step.a).has_value(); }))
            << "nothing reached " << step.a;
        // Expanded before it is split, so that "Referer: @/page" is compared with the full address
        // of the deck.
        const std::string line = expand(step.b);
        // Splits at the first colon followed by a space, which the row's line must contain: in
        // "Content-Type: multipart/form-data; boundary=" it is at 12, the name is the 12
        // characters before it and the value starts at 14.
        const auto colon = line.find(": ");
        // A prefix is enough, so a row can leave out what varies or does not matter: the boundary
        // itself, or a charset after the content type.
        EXPECT_TRUE(last_request(step.a)->header(line.substr(0, colon)).starts_with(line.substr(colon + 2))) << line;
        break;
      }
      case Do::Silent: {
        // Runs the loop for the full time, since page timers and navigations in the view need it
        // running to have a chance to make the request.
        run_ui_loop_for(std::chrono::milliseconds(step.ms));
        // Checks the whole log, so a request made before this step fails it too. A Silent step
        // must therefore stand ahead of the action that is meant to reach the same target, as
        // "/sent" does in the input format row.
        ASSERT_FALSE(last_request(step.a).has_value()) << step.a << " was requested";
        break;
      }
      case Do::After: EXPECT_GE(Clock::now() - loaded_at_, std::chrono::milliseconds(step.ms)); break;
    }
  }

  // Declared first and so destroyed last: the view in probe_ goes away before the pages and the
  // origin it loads from.
  OriginServer server_;
  std::map<std::string, Page> pages_;
  std::string style_sheet_;
  // Holds the web view and the page's console errors. The helper functions given to it in the
  // constructor are what lets scripts in the table call text(), press() and the like.
  WebPageProbe probe_;
  // Moved forward by each Load step; the initial value only keeps After defined in a row that has
  // not loaded anything.
  Clock::time_point loaded_at_ = Clock::now();
};

// Runs one row of the table. The trace adds the step's position, counted from 1, to failure
// messages, which is the way to find the failing entry in a long list of steps.
TEST_P(RuntimeTest, BehavesAsOnAPhone) {
  const Case& row = GetParam();
  for (std::size_t i = 0; i < row.steps.size(); ++i) {
    SCOPED_TRACE("step " + std::to_string(i + 1));
    run_step(row.steps[i]);
    // A failed ASSERT inside run_step() ends just that call. Without this check the remaining
    // steps would run against a page in the wrong state and bury the first failure under others.
    if (HasFatalFailure()) return;
  }
  // Reached only if no step failed fatally. It makes an unexpected script error fail a row whose
  // visible results are all right, and it also fails the broken deck's row if the one error
  // expected there is not logged.
  EXPECT_EQ(probe_.console_error_count(), row.console_errors) << probe_.console_errors();
}

// The row's name becomes the last part of the test name, as in
// Decks/RuntimeTest.BehavesAsOnAPhone/ChineseDeckInGbk, and can be used to run that row alone. The
// framework requires such names to be unique and made of ASCII letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Decks, RuntimeTest, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) { return info.param.name; });

// Every page the runtime script ends up in is ASCII, so a page served as GBK keeps it intact. The
// deck element and the script carry the nonce they are given, or else one of their own.
TEST(RuntimeElementsTest, CarryTheDeckAsAsciiBase64AndTheRuntimeWithOneNonce) {
  // The deck is 14 bytes long, 5 for the opening tag, 3 for the one Chinese character in UTF-8 and
  // 6 for the closing tag, so its base64 form has 20 characters with one "=" at the end.
  const std::string elements = runtime_elements("<wml>\xE4\xB8\xAD</wml>", {}, "n0nce");
  EXPECT_TRUE(
      elements.starts_with("</template><script type=\"application/x-lanyou-wml-deck\" nonce=\"n0nce\">"
                           "PHdtbD7kuK08L3dtbD4=</script><script nonce=\"n0nce\">"));
  EXPECT_TRUE(elements.ends_with("</script>"));
  // The loop variable has to be unsigned: where char is signed, a byte of 0x80 or more would be
  // negative and pass the comparison.
  for (unsigned char c : elements) ASSERT_LT(c, 0x80);

  const std::string fresh = runtime_elements("<wml/>");
  const std::string prefix = "</template><script type=\"application/x-lanyou-wml-deck\" nonce=\"";
  // Fatal because substr() below throws if the text is shorter than the prefix.
  ASSERT_TRUE(fresh.starts_with(prefix));
  // The length is checked from both sides. A nonce of fewer than 32 characters would pull the
  // closing quote into this piece and fail the hex check; a longer one would not be followed by
  // the quote the next search expects.
  const std::string nonce = fresh.substr(prefix.size(), 32);
  EXPECT_EQ(nonce.find_first_not_of("0123456789abcdef"), std::string::npos) << nonce;
  // The deck element and the runtime's script must carry the same nonce.
  EXPECT_NE(fresh.find("<script nonce=\"" + nonce + "\">"), std::string::npos);
  EXPECT_NE(runtime_elements("<wml/>"), fresh) << "every call makes a nonce of its own";
}

// The first card is written ahead as HTML, with every variable it refers to as unset and their
// names beside it, only where the runtime would draw it alike from the card, its softkeys and
// the template's alone: otherwise nothing is written and the runtime draws it.
TEST(RuntimeElementsTest, WriteTheFirstCardAheadAsAsciiHtml) {
  // Unset variables turn into nothing, so the title keeps only &#20013;, written in hex as
  // &#x4E2D;, and the link ends at "q=". "$$" and a lone "$" both become "$". The names are listed
  // once and sorted, "n q t", though t comes first in the deck. The anchor without text shows its
  // title, the label " OK " is trimmed, and the card's own accept key precedes the template's
  // prev. The second card adds only to the count.
  EXPECT_EQ(
      ready_card_element(
          "<wml><template><do type=\"prev\"><prev/></do></template><card id=\"a\" title=\"$(t)&#20013;\">"
          "<p align=\"right\">x &amp; $(n) $$ $ <b>y</b><br/><a href=\"b.wml?q=$(q:e)\" accesskey=\"1\">go</a>"
          "<anchor title=\"T\"><prev/></anchor><img src=\"i.png\" alt=\"$n\" width=\"10\"/></p>"
          "<do type=\"accept\" label=\" OK \"><go href=\"#b\"/></do></card><card id=\"b\"/></wml>"),
      "<template data-wml-title=\"&#x4E2D;\" data-wml-cards=\"2\" data-wml-vars=\"n q t\">"
      "<div class=\"wml-screen\" role=\"main\"><div class=\"wml-card-title\">&#x4E2D;</div>"
      "<div class=\"wml-card\" data-wml-card=\"a\"><p class=\"wml-p wml-align-right\">x &amp;  $ $ <b>y</b><br>"
      "<a class=\"wml-link\" href=\"b.wml?q=\" accesskey=\"1\">go</a>"
      "<a class=\"wml-link wml-anchor\" title=\"T\" href=\"#\">T</a>"
      "<img class=\"wml-img\" alt=\"\" width=\"10\" src=\"i.png\"></p></div>"
      "<div class=\"wml-message\" hidden=\"\"></div><div class=\"wml-softkeys\">"
      "<button class=\"wml-softkey\" type=\"button\" data-wml-type=\"accept\" data-wml-name=\"accept\">OK</button>"
      "<button class=\"wml-softkey\" type=\"button\" data-wml-type=\"prev\" data-wml-name=\"prev\">"
      "&#x8FD4;&#x56DE;</button></div><div class=\"wml-hidden\"></div></div></template>");
  // Several of these depend on state or checks known only when the deck is entered: form fields,
  // enter events, newcontext, access. Some are not well formed. Others are fine as XML but would
  // change shape as HTML, where a p or pre start tag closes an open p and a link cannot contain
  // another link; an anchor counts as a link here because it is written as one.
  const std::vector<std::string> drawn_by_the_runtime = {
      "<wml><card><p><input name=\"x\"/>$(x)</p></card></wml>",
      "<wml><card><p><select><option>x</option></select></p></card></wml>",
      "<wml><template><onevent type=\"onenterbackward\"><prev/></onevent></template><card><p>x</p></card></wml>",
      "<wml><card><onevent type=\"onenterforward\"><go href=\"#b\"/></onevent><p>x</p></card></wml>",
      "<wml><card newcontext=\"true\"><p>x</p></card></wml>",
      "<wml><template onenterforward=\"#b\"/><card><p>x</p></card></wml>",
      "<wml><head><access domain=\"example.com\"/></head><card><p>x</p></card></wml>",
      "<!DOCTYPE wml><wml><card><p>x</p></card></wml>",
      "<wml><card><p>x</card></wml>",
      "<wml><card><p>x<p>y</p></p></card></wml>",
      "<wml><card><p>x<pre>y</pre></p></card></wml>",
      "<wml><card><p><a href=\" javascript:x()\">x</a></p></card></wml>",
      "<wml><card><p><a href=\"a\">x<anchor><prev/>y</anchor></a></p></card></wml>",
      "<wml><card><p><anchor><go href=\"#\"/>x</anchor></p></card></wml>",
      "<wml><card><p><![CDATA[x]]></p></card></wml>",
      "<wml><card><p>&nbsp;</p></card></wml>",
      "<wml><card><p>\xC2\x85</p></card></wml>",
  };
  // The deck is printed on failure, as the loop gives no other hint which entry it was.
  for (const std::string& deck : drawn_by_the_runtime) EXPECT_EQ(ready_card_element(deck), "") << deck;
}

// The filter's policy allows the runtime's one script address by the hash of kSilencingAddress,
// so the runtime must navigate to exactly that text.
TEST(RuntimeElementsTest, TheRuntimeSilencesThePageByTheAddressThePolicyAllows) {
  // The quotes are part of the search, so the script must hold the address as a complete string
  // literal; one that merely contains it, with something before or after, does not count.
  EXPECT_NE(wml_runtime_text().find("'" + std::string(kSilencingAddress) + "'"), std::string_view::npos);
}

// A long deck comes in parts of 48 KiB each (64 Ki base64 digits), the first with the nonce,
// the others right after it without one: one script element holding it all would take the
// page's parser seconds.
TEST(RuntimeElementsTest, CarryALongDeckInParts) {
  // The deck is 102411 bytes: 102400 of text and 11 for the two tags. That is enough for two full
  // parts and a short third one.
  const std::string elements = runtime_elements("<wml>" + std::string(100 * 1024, 'x') + "</wml>", {}, "n0nce");
  const std::string part_start = "<script type=\"application/x-lanyou-wml-deck\"";
  std::vector<std::size_t> sizes;
  // Finds the deck parts by their type attribute, which follows the tag name directly, so the
  // runtime's own script element is not matched. Searching on from at + 1 moves past the part just
  // handled.
  for (std::size_t at = elements.find(part_start); at != std::string::npos; at = elements.find(part_start, at + 1)) {
    const std::size_t content = elements.find('>', at) + 1;
    // Base64 contains no "<", so the first closing tag after the content is the part's own.
    sizes.push_back(elements.find("</script>", content) - content);
    // Only the first part has the nonce; in the others the tag ends straight after the type.
    const std::string after_type = sizes.size() == 1 ? " nonce=\"n0nce\">" : ">";
    EXPECT_EQ(elements.substr(at + part_start.size(), after_type.size()), after_type);
  }
  // 48 KiB is 49152 bytes, a multiple of 3, so a full part encodes to 49152 / 3 * 4 = 65536 digits
  // without padding. The rest is 102411 - 98304 = 4107 bytes; adding 2 before dividing rounds up
  // to whole groups of three, here 1369, which makes 5476 digits.
  EXPECT_EQ(sizes, (std::vector<std::size_t>{65536, 65536, (100 * 1024 + 11 - 2 * 49152 + 2) / 3 * 4}));
}

}  // namespace
}  // namespace lanyou::runtime
