// The WML runtime: renders the deck that the filter appends to a converted page as a phone did,
// one card at a time with its softkeys, variables, timers and events. Start reading at boot()
// in wml_runtime_tasks.js; this module holds what the runtime's other modules share
// (wml_runtime_cards.js, wml_runtime_select.js, wml_runtime_wtai.js, wml_runtime_ready.js for the
// first card the filter writes ahead, then wml_runtime_tasks.js; wml_runtime_main.js starts it all).
//
// The deck arrives in <script type="application/x-lanyou-wml-deck" nonce="..."> as base64 of
// well-formed UTF-8 XML; the deck is the element of that type whose nonce is the one this
// script's own element carries (see deckElement), and a long deck continues in the elements of
// that type without a nonce that follow it; a long deck's XML is read by wml_deck_tree.js, any
// other by the engine's XML parser, into the tree the other modules walk. Without it the script
// does nothing, and the converted page stands. Once the deck has parsed, the converted page is
// no longer drawn; once the page has finished parsing, the runtime cancels what the converted
// page scheduled (its meta refresh: see silenceConvertedPage), puts an empty copy of the body
// holding the current card in place of the body, and keeps the head. An internal error leaves the converted page visible and
// logs one console line; nothing thrown here reaches the page.
//
// The interface for a WMLScript engine (and for tests), window.lanyouWml:
//   getVar(name)               the variable's value, '' when unset
//   setVar(name, value)        sets it; false when the name is not a WML variable name
//   go(href, options)          runs a go task as if from the current card. href is taken as
//                              written (no variable substitution) and a relative one resolves
//                              against the deck's address; options may hold method
//                              ('get'|'post'), postfields and setvars (arrays of [name, value]),
//                              acceptCharset, enctype, sendReferer.
//   prev(), refresh()          the prev and refresh tasks
//   newContext()               clears every variable and the card history of this context
//   getCurrentCard()           the current card's id ('' for a card without one)
//   alert(text, done)          in-page dialogs that call back once answered:
//   confirm(text, ok, cancel, done)   done(true) for ok, done(false) for cancel;
//   prompt(text, initial, done)       done(text), or done(null) when cancelled
//   showMessage(text)          shows a short message in the card (a script's error, say)
//   registerScriptEngine(engine)
//                              a go to "unit.wmls#function(arguments)" (or to a compiled
//                              "unit.wmlsc#...") calls
//                              engine.run(unitUrl, functionName, argumentText, lanyouWml), where
//                              unitUrl is absolute without its fragment and argumentText is the
//                              text between the parentheses as written. Without a registered
//                              engine the runtime takes window.lanyouWmlScriptEngine or
//                              window.LanyouWmlScript.runtimeEngine (the engine script the filter
//                              appends after the runtime), so a script called by the first card
//                              runs before the engine has registered; with none the card shows a
//                              short message instead.
//   inspect()                  JSON text of {variables: [{name, value}], history: {depth, seq,
//                              referrer}, card: {id, index, title}, timer: {name, leftMs, paused}}
//                              for the deck inspector (card and timer null when there is none)
//   timer(action)              'pause', 'resume' or 'fire' the card's timer; false when none
//   renderMs                   how long the first render took, in milliseconds
// window.lanyouWml appears once the first card is shown, a moment after the page has parsed.

import {substituteReferences} from './wml_references.js';
import {schemeOf} from './wml_addresses.js';
import {fitsFormat} from './wml_formats.js';
import {readDeckTree} from './wml_deck_tree.js';

export var DECK_ELEMENT_TYPE = 'application/x-lanyou-wml-deck';
// The window property that tells the runtime the converted page's own navigation is cancelled,
// and the script address that sets it. The page's content security policy allows exactly this
// address by its hash (runtime_elements.h, kSilencingAddress).
export var SILENCED_FLAG = '__lanyouWmlSilenced';
export var SILENCING_ADDRESS = 'javascript:void (window.__lanyouWmlSilenced = true)';
// Per-tab, per-site storage keys: the variables, the record a go leaves for the next deck,
// the last history sequence number handed out, and the one last shown.
var VARS_KEY = 'lanyou.wml.vars';
export var NEXT_KEY = 'lanyou.wml.next';
var SEQ_KEY = 'lanyou.wml.seq';
export var SHOWN_KEY = 'lanyou.wml.shown';
// The count of moves the runtime made in a row without the user, as the next deck reads it.
export var MOVES_KEY = 'lanyou.wml.moves';
// Limits that keep a hostile deck from hanging the tab, far above what any real deck needs:
// moves between cards and decks in a row without the user (phones gave up after a few such
// hops), how deep markup nests before it is shown as plain text, what variable references may
// add to one card (and to any one value), and how many elements one card and options one
// select may show.
export var MAX_AUTO_MOVES = 8;
export var MAX_NESTING = 200;
export var MAX_TIMER_TENTHS = 20000000;
var MAX_SUBSTITUTED = 1 << 20;
var MAX_CARD_ELEMENTS = 10000;
export var MAX_OPTIONS = 2000;
// A timer shorter than this gives the user no time to act on its card, so the move it starts
// counts as one made without the user.
export var USER_PACED_TIMER_MS = 1000;

export var VARIABLE_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;
var TASK_TAGS = {go: true, prev: true, refresh: true, noop: true};
// Markup that never shows as card content: tasks, events, softkeys (shown in the bar) and
// the deck's structure.
export var HIDDEN_TAGS = {
  go: true,
  prev: true,
  refresh: true,
  noop: true,
  setvar: true,
  postfield: true,
  onevent: true,
  timer: true,
  'do': true,
  head: true,
  template: true,
  card: true,
  access: true,
  meta: true,
  option: true,
  optgroup: true
};
export var SIMPLE_TAGS = {
  b: 'b',
  i: 'i',
  u: 'u',
  em: 'em',
  strong: 'strong',
  small: 'small',
  pre: 'pre'
};
export var ALIGN_CLASSES = {
  left: 'wml-align-left',
  center: 'wml-align-center',
  right: 'wml-align-right'
};
export var COLUMN_ALIGN = {L: 'wml-align-left', C: 'wml-align-center', R: 'wml-align-right'};
// Every text the runtime itself shows the user, in the language of the browser's interface
// (escaped, since the runtime is ASCII to travel in pages of any charset; each is glossed above
// it). Functions take the parts of the text that vary.
export var TEXTS = {
  // OK
  ok: '\u786e\u5b9a',
  // Cancel
  cancel: '\u53d6\u6d88',
  // Link
  link: '\u94fe\u63a5',
  // OK, Back, Help, Reset, Options, Delete, Menu
  softkeys: {
    accept: '\u786e\u5b9a',
    prev: '\u8fd4\u56de',
    help: '\u5e2e\u52a9',
    reset: '\u91cd\u7f6e',
    options: '\u9009\u9879',
    'delete': '\u5220\u9664',
    unknown: '\u83dc\u5355'
  },
  // This address cannot be opened here (scheme).
  refused: function (scheme) {
    return (
      '\u6b64\u5730\u5740\u65e0\u6cd5\u5728\u8fd9\u91cc\u6253\u5f00\uff08' + scheme + '\uff09\u3002'
    );
  },
  // This address is not valid.
  invalidAddress: '\u6b64\u5730\u5740\u65e0\u6548\u3002',
  // The script function NAME this deck calls cannot run here.
  noScript: function (name) {
    return (
      '\u6b64\u9875\u8c03\u7528\u7684\u811a\u672c\u51fd\u6570 ' +
      name +
      ' \u65e0\u6cd5\u5728\u8fd9\u91cc\u8fd0\u884c\u3002'
    );
  },
  // This deck has no card named NAME.
  noCard: function (name) {
    return '\u6b64\u9875\u6ca1\u6709\u540d\u4e3a\u201c' + name + '\u201d\u7684\u5361\u7247\u3002';
  },
  // This page keeps moving on by itself; stopped here.
  movesStopped:
    '\u6b64\u9875\u4e0d\u65ad\u81ea\u52a8\u8df3\u8f6c\uff0c\u5df2\u505c\u5728\u8fd9\u91cc\u3002',
  // Too much content; the rest is not shown.
  cut: '\u5185\u5bb9\u8fc7\u591a\uff0c\u5176\u4f59\u90e8\u5206\u672a\u663e\u793a\u3002',
  // Access denied
  deniedTitle: '\u62d2\u7edd\u8bbf\u95ee',
  // This deck does not accept visits from FROM.
  denied: function (from) {
    return '\u6b64\u9875\u4e0d\u63a5\u53d7\u6765\u81ea ' + from + ' \u7684\u8bbf\u95ee\u3002';
  },
  // LABEL: TEXT
  fieldMessage: function (label, text) {
    return label ? label + '\uff1a' + text : text;
  },
  // This field must not be empty
  emptyField: '\u6b64\u9879\u4e0d\u80fd\u4e3a\u7a7a',
  // Please enter WORDS
  wanted: function (words) {
    return '\u8bf7\u8f93\u5165' + words;
  },
  // What each class of a format mask accepts (upper-case letter or symbol, lower-case letter or
  // symbol, digit, digit or symbol, upper-case letter, digit or symbol, the same lower-case, any
  // character), and how a count of it is said.
  formatClasses: {
    A: '\u5927\u5199\u5b57\u6bcd\u6216\u7b26\u53f7',
    a: '\u5c0f\u5199\u5b57\u6bcd\u6216\u7b26\u53f7',
    N: '\u6570\u5b57',
    n: '\u6570\u5b57\u6216\u7b26\u53f7',
    X: '\u5927\u5199\u5b57\u6bcd\u3001\u6570\u5b57\u6216\u7b26\u53f7',
    x: '\u5c0f\u5199\u5b57\u6bcd\u3001\u6570\u5b57\u6216\u7b26\u53f7',
    M: '\u5b57\u7b26',
    m: '\u5b57\u7b26'
  },
  // COUNT digits / COUNT CLASS
  exactly: function (count, kind) {
    return kind === 'N'
      ? count + '\u4f4d\u6570\u5b57'
      : count + '\u4e2a' + TEXTS.formatClasses[kind];
  },
  // at most ...
  atMost: function (count, kind) {
    return '\u81f3\u591a' + TEXTS.exactly(count, kind);
  },
  // any number of digits / of CLASS
  anyNumber: function (kind) {
    return kind === 'N'
      ? '\u4efb\u610f\u4f4d\u6570\u5b57'
      : '\u4efb\u610f\u591a\u4e2a' + TEXTS.formatClasses[kind];
  },
  // quoted
  literal: function (text) {
    return '\u201c' + text + '\u201d';
  },
  // comma
  formatJoin: '\uff0c',
  // Call NUMBER?
  call: function (number) {
    return '\u62e8\u6253\u7535\u8bdd ' + number + '\uff1f';
  },
  // Call
  callButton: '\u62e8\u6253',
  // Save NAME (NUMBER) to the address book?
  saveContact: function (name, number) {
    return (
      '\u628a ' +
      (name ? name + '\uff08' + number + '\uff09' : number) +
      ' \u5b58\u5165\u901a\u8baf\u5f55\uff1f'
    );
  },
  // Save
  saveButton: '\u4fdd\u5b58',
  // A PC cannot use this telephone function (NAME).
  noWtai: function (name) {
    return (
      '\u7535\u8111\u4e0a\u4e0d\u80fd\u4f7f\u7528\u6b64\u7535\u8bdd\u529f\u80fd\uff08' +
      name +
      '\uff09\u3002'
    );
  },
  // (none chosen)
  noChoice: '\uff08\u672a\u9009\uff09',
  // enumeration comma
  choiceJoin: '\u3001'
};
export var SOFTKEY_WORDS = TEXTS.softkeys;

// ---- small helpers --------------------------------------------------------------------

export function logError(message) {
  try {
    console.error('Lanyou WML runtime: ' + message);
  } catch (ignored) {
    // Nothing more can be done without a console.
  }
}

// Wraps an event handler so that nothing it throws reaches the page.
export function guard(handler) {
  return function () {
    try {
      return handler.apply(this, arguments);
    } catch (error) {
      logError(String((error && error.stack) || error));
    }
  };
}

export function tagOf(node) {
  return node && node.nodeType === 1 ? String(node.localName).toLowerCase() : '';
}

export function attribute(element, name) {
  return element.getAttribute(name);
}

export function childElements(node, tag) {
  var found = [];
  for (var child = node.firstChild; child; child = child.nextSibling) {
    if (child.nodeType === 1 && (!tag || tagOf(child) === tag)) found.push(child);
  }
  return found;
}

export function firstTask(element) {
  for (var child = element.firstChild; child; child = child.nextSibling) {
    if (TASK_TAGS[tagOf(child)]) return child;
  }
  return null;
}

export function create(tag, className, text) {
  var element = document.createElement(tag);
  if (className) element.className = className;
  if (text !== undefined && text !== null) element.textContent = text;
  return element;
}

export function withoutHash(href) {
  var hash = href.indexOf('#');
  return hash < 0 ? href : href.slice(0, hash);
}

// ---- storage: the tab's WML context -----------------------------------------------------

// sessionStorage is per tab and per site, as a phone's context was per browser session;
// where it is refused (a file page, private settings) the context lives in this page only.
var memoryStore = {};

export function storeGet(key) {
  try {
    return window.sessionStorage.getItem(key);
  } catch (error) {
    return Object.prototype.hasOwnProperty.call(memoryStore, key) ? memoryStore[key] : null;
  }
}

export function storeSet(key, value) {
  try {
    if (value === null) window.sessionStorage.removeItem(key);
    else window.sessionStorage.setItem(key, value);
  } catch (error) {
    if (value === null) delete memoryStore[key];
    else memoryStore[key] = value;
  }
}

export function storeJson(key) {
  try {
    var value = JSON.parse(storeGet(key) || 'null');
    return value && typeof value === 'object' ? value : null;
  } catch (error) {
    return null;
  }
}

export var variables = Object.create(null);
export function setVariables(value) {
  variables = value;
}

export function loadVariables() {
  variables = Object.create(null);
  var stored = storeJson(VARS_KEY) || {};
  for (var name in stored) {
    if (VARIABLE_NAME.test(name) && typeof stored[name] === 'string')
      variables[name] = stored[name];
  }
}

// The variables are written to storage once the current task is done, not at every change: a
// card of many fields, or a script that sets many variables, would write them all again each
// time. Microtasks run before the tab can leave the page, so the next deck reads them all.
var saveQueued = false;

export function saveVariables() {
  if (saveQueued) return;
  saveQueued = true;
  queueMicrotask(function () {
    saveQueued = false;
    storeSet(VARS_KEY, JSON.stringify(variables));
  });
}

export function hasVar(name) {
  return VARIABLE_NAME.test(name) && name in variables && variables[name] !== '';
}

export function getVar(name) {
  name = String(name);
  return VARIABLE_NAME.test(name) && name in variables ? variables[name] : '';
}

export function setVar(name, value) {
  name = String(name);
  if (!VARIABLE_NAME.test(name)) return false;
  variables[name] = String(value === undefined || value === null ? '' : value);
  saveVariables();
  return true;
}

export function nextSequence() {
  var sequence = (parseInt(storeGet(SEQ_KEY), 10) || 0) + 1;
  storeSet(SEQ_KEY, String(sequence));
  return sequence;
}

// ---- variable references ----------------------------------------------------------------

// While a card is drawn: how much its references may still add, how many elements it may
// still show and whether it may show any more, whether a bound has cut something and whether
// the card says so yet, and the choice groups to name once the card is in the page. Null
// between renders.
export var cardLimits = null;
export function setCardLimits(value) {
  cardLimits = value;
}

export function newCardLimits() {
  return {
    text: MAX_SUBSTITUTED,
    elements: MAX_CARD_ELEMENTS,
    full: false,
    cut: false,
    lineShown: false,
    groups: []
  };
}

// The text with each reference replaced by its variable's value, in one pass: a value that
// itself holds a reference stays as it is, so a variable naming itself cannot loop. What the
// references add is bounded, for the card being drawn as a whole and otherwise for this text:
// a value that would go past the bound is cut there, and the references after it add nothing,
// so the work stays in proportion to the text and what it may add.
export function substitute(text, defaultConversion) {
  return substituteReferences(
    text,
    getVar,
    defaultConversion,
    cardLimits || {text: MAX_SUBSTITUTED, cut: false}
  );
}

// ---- input formats --------------------------------------------------------------------

// What a format mask asks for, in words ("4 digits" for NNNN, "at most 4 digits" for 4N): runs
// of one class counted, literals quoted, the tail last.
function formatWords(format) {
  var parts = [];
  var items = format.items;
  for (var i = 0; i < items.length;) {
    var end = i;
    if (items[i].literal !== undefined) {
      var literal = '';
      while (end < items.length && items[end].literal !== undefined)
        literal += items[end++].literal;
      parts.push(TEXTS.literal(literal));
    } else {
      while (end < items.length && items[end].kind === items[i].kind) end++;
      parts.push(TEXTS.exactly(end - i, items[i].kind));
    }
    i = end;
  }
  if (format.tail) {
    parts.push(
      format.tail.max === Infinity
        ? TEXTS.anyNumber(format.tail.kind)
        : TEXTS.atMost(format.tail.max, format.tail.kind)
    );
  }
  return parts.join(TEXTS.formatJoin);
}

// What is wrong with a value that may not leave the card: it is empty, or it does not fit.
export function fieldFault(field, value) {
  return value === ''
    ? TEXTS.emptyField
    : TEXTS.wanted(field.format ? formatWords(field.format) : '');
}

// Whether an input's value may leave the card: emptyok decides for an empty value when given.
export function valueFits(field, value) {
  if (value === '') {
    if (field.emptyok === 'true') return true;
    if (field.emptyok === 'false') return false;
  }
  return !field.format || fitsFormat(field.format, value);
}

// ---- the deck ---------------------------------------------------------------------------

// The deck's UTF-8 bytes (one character per byte) as text. Most decks are ASCII, whose bytes
// are their text already; the engine's own URI decoding reads the rest in one native step, and
// only bytes that are not valid UTF-8 take the slower decoder, which replaces them.
function utf8Text(binary) {
  if (!/[^\x00-\x7f]/.test(binary)) return binary;
  var text;
  try {
    text = decodeURIComponent(escape(binary));
  } catch (error) {
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    return new TextDecoder('utf-8').decode(bytes);
  }
  // A byte order mark is not part of the text, as the decoder would have it.
  return text.charCodeAt(0) === 0xfeff ? text.slice(1) : text;
}

// The deck element's base64, and that of the parts that follow it: the page's parser takes
// time in the square of one element's text, so a long deck comes in parts.
function deckBase64(element) {
  var parts = [element.textContent];
  for (
    var part = element.nextElementSibling;
    part &&
    tagOf(part) === 'script' &&
    !part.nonce &&
    part.getAttribute('type') === element.getAttribute('type');
    part = part.nextElementSibling
  ) {
    parts.push(part.textContent);
  }
  return parts.join('');
}

// From how many characters on a deck is read by readDeckTree: the engine's XML parser costs
// less to start, the scan less for each character, and its tree less to walk (measured on
// decks of 2 KB to 1 MB: the parser is quicker up to 20 KB, the scan from 100 KB).
var SCAN_FROM_LENGTH = 32768;
// From how many base64 digits on a deck counts as long when it is decoded (some 24 KB).
var LONG_BASE64 = 32768;

// The deck's root element: for a long deck of the plain XML the filter writes, the light tree
// of readDeckTree, and otherwise what the engine's XML parser makes of the text.
function deckRoot(text) {
  var root = text.length >= SCAN_FROM_LENGTH ? readDeckTree(text) : null;
  if (root) return root;
  var parsed = new DOMParser().parseFromString(text, 'application/xml');
  return parsed.getElementsByTagName('parsererror').length ? null : parsed.documentElement;
}

// The deck's text from its base64. A long deck is read into bytes and decoded as UTF-8 by the
// engine in one step each where it can (a byte order mark dropped, bytes that are not UTF-8
// replaced, as utf8Text does): outside ASCII that takes a fraction of utf8Text's time, while a
// short deck is read as quickly by atob and utf8Text.
function deckText(base64) {
  if (base64.length >= LONG_BASE64 && typeof Uint8Array.fromBase64 === 'function')
    return new TextDecoder('utf-8').decode(Uint8Array.fromBase64(base64));
  return utf8Text(atob(base64.replace(/\s+/g, '')));
}

export function decodeDeck(element) {
  var root = deckRoot(deckText(deckBase64(element)));
  if (!root || tagOf(root) !== 'wml') {
    throw new Error('the deck element holds no wml document');
  }
  var deck = {root: root, cards: [], byId: Object.create(null), template: null, head: null};
  childElements(root).forEach(function (child) {
    var tag = tagOf(child);
    if (tag === 'card') {
      var id = attribute(child, 'id');
      if (id && !(id in deck.byId)) deck.byId[id] = deck.cards.length;
      deck.cards.push(child);
    } else if (tag === 'template' && !deck.template) {
      deck.template = child;
    } else if (tag === 'head' && !deck.head) {
      deck.head = child;
    }
  });
  if (!deck.cards.length) throw new Error('the deck has no card');
  return deck;
}

// ---- state ------------------------------------------------------------------------------

export var deck = null;
export var deckUrl = withoutHash(location.href);
export var current = -1;
// Where this entry stands in the tab's history: its sequence number, and how many entries of
// the current context lie before it (prev does nothing at 0).
export var entry = {seq: 0, depth: 0};
export var referrer = '';
export var fields = [];
// Whether the last paragraph of the card being drawn wraps: WML's paragraphs inherit it.
export var paragraphWraps = true;
export var accessKeys = Object.create(null);
export var timer = null;
export var scriptEngine = null;
export var screen = null;
// The other modules change the state above through these: a module's own variables are
// assigned by that module alone.
export function setDeck(value) {
  deck = value;
}
export function setCurrent(value) {
  current = value;
}
export function setEntry(value) {
  entry = value;
}
export function setReferrer(value) {
  referrer = value;
}
export function setFields(value) {
  fields = value;
}
export function setParagraphWraps(value) {
  paragraphWraps = value;
}
export function setAccessKeys(value) {
  accessKeys = value;
}
export function setTimer(value) {
  timer = value;
}
export function setScriptEngine(value) {
  scriptEngine = value;
}
export function setScreen(value) {
  screen = value;
}

function historyState() {
  return {
    lanyouWml: 1,
    deck: deckUrl,
    index: current,
    seq: entry.seq,
    depth: entry.depth,
    referrer: referrer
  };
}

function cardFragment(index) {
  var id = attribute(deck.cards[index], 'id');
  return id ? '#' + encodeURI(id) : location.pathname + location.search;
}

// The record of the tab's entry this deck was loaded in, while it waits to be written. Writing
// a record costs the engine a good part of a millisecond, and nothing reads this one before
// the runtime changes the history, leaves the deck or the page is hidden; so it is written
// after the first card has been drawn, or at the first of those moments if sooner.
export var pendingRecord = null;
export function setPendingRecord(value) {
  pendingRecord = value;
}

export function writePendingRecord() {
  if (!pendingRecord) return;
  var record = pendingRecord;
  pendingRecord = null;
  try {
    history.replaceState(record, '');
  } catch (error) {
    // As for any refused change, the entry stays as it is.
  }
}

function recordLoadedEntryLater() {
  var first = pendingRecord === null;
  pendingRecord = historyState();
  if (!first) return;
  // A task queued from an animation frame runs once that frame has been drawn.
  requestAnimationFrame(function () {
    setTimeout(guard(writePendingRecord), 0);
  });
}

// The engine limits how often a page may change its history (a deck whose timer moves between
// cards every tenth of a second reaches that limit): a refused change leaves the entry as it is.
export function changeHistory(push, address) {
  // A new entry needs the loaded entry's record written first; a replacement rewrites that very
  // record, so the waiting one is dropped.
  if (push) writePendingRecord();
  else pendingRecord = null;
  try {
    if (push) history.pushState(historyState(), '', address);
    else if (address === null) history.replaceState(historyState(), '');
    else history.replaceState(historyState(), '', address);
    return true;
  } catch (error) {
    return false;
  }
}

export function recordEntry(mode) {
  if (mode === 'push') {
    entry = {seq: nextSequence(), depth: entry.depth + 1};
    if (!changeHistory(true, cardFragment(current))) changeHistory(false, cardFragment(current));
  } else if (mode === 'replace') {
    changeHistory(false, cardFragment(current));
  } else if (mode === 'initial') {
    // The deck's first entry keeps the address the tab loaded.
    recordLoadedEntryLater();
  }
}

// ---- the screen ---------------------------------------------------------------------------

export function buildScreen() {
  var parts = {
    root: create('div', 'wml-screen'),
    title: create('div', 'wml-card-title'),
    card: create('div', 'wml-card'),
    message: create('div', 'wml-message'),
    softkeys: create('div', 'wml-softkeys'),
    forms: create('div', 'wml-hidden')
  };
  parts.root.setAttribute('role', 'main');
  parts.message.hidden = true;
  parts.root.appendChild(parts.title);
  parts.root.appendChild(parts.card);
  parts.root.appendChild(parts.message);
  parts.root.appendChild(parts.softkeys);
  parts.root.appendChild(parts.forms);
  return parts;
}

export function refuse(href) {
  showMessage(TEXTS.refused(schemeOf(href)));
}

export function showMessage(text) {
  screen.message.textContent = text;
  screen.message.hidden = false;
}

export function clearMessage() {
  screen.message.textContent = '';
  screen.message.hidden = true;
}
