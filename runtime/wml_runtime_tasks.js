// The WML runtime, continued: tasks (go, prev, refresh), navigation to other decks, access
// checks, in-page dialogs, the interface, and start-up. Start with boot at the end.

import {getSubmission, pageIsUtf8} from './wml_references.js';
import {followable, resolve, schemeOf} from './wml_addresses.js';
import {
  DECK_ELEMENT_TYPE,
  MAX_AUTO_MOVES,
  MOVES_KEY,
  NEXT_KEY,
  SHOWN_KEY,
  SILENCED_FLAG,
  SILENCING_ADDRESS,
  SOFTKEY_WORDS,
  TEXTS,
  accessKeys,
  attribute,
  buildScreen,
  changeHistory,
  childElements,
  create,
  current,
  deck,
  deckUrl,
  decodeDeck,
  entry,
  getVar,
  guard,
  loadVariables,
  logError,
  nextSequence,
  recordEntry,
  referrer,
  refuse,
  screen,
  scriptEngine,
  setCurrent,
  setDeck,
  setEntry,
  setPendingRecord,
  setReferrer,
  setScreen,
  setScriptEngine,
  setVar,
  showMessage,
  storeGet,
  storeJson,
  storeSet,
  substitute,
  tagOf,
  timer,
  variables,
  withoutHash,
  writePendingRecord
} from './wml_runtime.js';
import {
  cardIndexFromHash,
  clearVariables,
  controlTimer,
  decodeURIComponentSafe,
  enterCard,
  inputsFit,
  renderCurrent,
  stopTimer,
  timerLeftMs
} from './wml_runtime_cards.js';
import {performWtai} from './wml_runtime_wtai.js';
import {
  deckReadLater,
  readyCardAfter,
  readyCardFits,
  readyScreen,
  settleReadyCard,
  showReadyCard
} from './wml_runtime_ready.js';

// ---- tasks ------------------------------------------------------------------------------

function readPairs(task, tag) {
  return childElements(task, tag).map(function (element) {
    return [
      substitute(attribute(element, 'name') || '', 'noesc'),
      substitute(attribute(element, 'value') || '', 'noesc')
    ];
  });
}

function applySetvars(pairs) {
  pairs.forEach(function (pair) {
    setVar(pair[0], pair[1]);
  });
}

function readGo(element) {
  return {
    href: substitute(attribute(element, 'href') || '', 'escape'),
    method: String(attribute(element, 'method') || 'get').toLowerCase() === 'post' ? 'post' : 'get',
    postfields: readPairs(element, 'postfield'),
    setvars: readPairs(element, 'setvar'),
    acceptCharset: attribute(element, 'accept-charset'),
    enctype: attribute(element, 'enctype'),
    sendReferer: String(attribute(element, 'sendreferer') || '').toLowerCase() === 'true'
  };
}

// ---- moves without the user ------------------------------------------------------------------

// How many moves (to a card, to another deck, back) the runtime has made in a row without the
// user, counted across the decks of the tab; and whether the next move is the user's own: one
// a click or key started, or a timer long enough to act on its card first.
var autoMoves = 0;
export var userPaced = false;
export function setUserPaced(value) {
  userPaced = value;
}

// Counts a move about to start: false when it would be one too many in a row, and then it
// must not happen. A move that leaves the page has the entry it arrives at go on counting.
function beginMove(leavesPage) {
  if (userPaced) {
    userPaced = false;
    autoMoves = 0;
  } else if (autoMoves >= MAX_AUTO_MOVES) {
    return false;
  } else {
    autoMoves++;
  }
  if (leavesPage) storeSet(MOVES_KEY, JSON.stringify({moves: autoMoves, arriving: true}));
  return true;
}

// Takes the count over on arriving at an entry: from the move that brought the tab here, or
// afresh when the user came by the browser's Back, Forward or address bar.
function arriveAtEntry() {
  var record = storeJson(MOVES_KEY);
  autoMoves =
    record && record.arriving ? Math.max(0, Math.min(record.moves | 0, MAX_AUTO_MOVES)) : 0;
  if (record) storeSet(MOVES_KEY, null);
}

export function stopMoving() {
  showMessage(TEXTS.movesStopped);
  return 'stopped';
}

// Runs a task element, or {href} from an event attribute. Returns 'left' when another card
// of this deck is now shown, 'away' when the tab navigates, 'stopped' when the move would have
// been one too many without the user, 'stayed' otherwise.
// `beforeRender` is set for enter events, whose refresh must not render the card twice.
export function performTask(task, beforeRender) {
  if (!(task && task.nodeType === 1))
    return performGo({
      href: substitute(task.href, 'escape'),
      method: 'get',
      postfields: [],
      setvars: []
    });
  switch (tagOf(task)) {
    case 'go':
      return performGo(readGo(task));
    case 'prev':
      return performPrev(readPairs(task, 'setvar'));
    case 'refresh':
      applySetvars(readPairs(task, 'setvar'));
      if (!beforeRender) renderCurrent();
      return 'stayed';
    default:
      return 'stayed';
  }
}

function performPrev(setvars) {
  if (!inputsFit()) return 'stayed';
  applySetvars(setvars);
  if (entry.depth <= 0) return 'stayed';
  if (!beginMove(true)) return stopMoving();
  stopTimer();
  writePendingRecord();
  history.back();
  return 'away';
}

function scriptCall(target) {
  if (!/\.wmlsc?$/i.test(target.pathname)) return null;
  var call = /^([A-Za-z_][A-Za-z0-9_]*)\s*\(([\s\S]*)\)\s*$/.exec(
    decodeURIComponentSafe(target.hash.slice(1))
  );
  return call ? {unit: withoutHash(target.href), name: call[1], argumentText: call[2]} : null;
}

// The registered engine, or else one the page already holds under a known global name: the
// engine script follows the runtime in the page, and a first card's onenterforward may call a
// script before the engine has seen window.lanyouWml and registered itself.
function currentScriptEngine() {
  if (scriptEngine) return scriptEngine;
  var candidates = [
    window.lanyouWmlScriptEngine,
    window.LanyouWmlScript && window.LanyouWmlScript.runtimeEngine
  ];
  for (var i = 0; i < candidates.length; i++) {
    if (candidates[i] && typeof candidates[i].run === 'function') return candidates[i];
  }
  return null;
}

export function performGo(go) {
  if (!go.href) return 'stayed';
  if (schemeOf(go.href) === 'wtai') return performWtai(go.href);
  if (!followable(go.href)) {
    refuse(go.href);
    return 'stayed';
  }
  var target = resolve(go.href);
  if (!target) {
    showMessage(TEXTS.invalidAddress);
    return 'stayed';
  }
  if (!inputsFit()) return 'stayed';
  var call = scriptCall(target);
  if (call) {
    applySetvars(go.setvars);
    var engine = currentScriptEngine();
    if (!engine) {
      showMessage(TEXTS.noScript(call.name));
      return 'stayed';
    }
    engine.run(call.unit, call.name, call.argumentText, api);
    return 'stayed';
  }
  if (
    withoutHash(target.href) === deckUrl &&
    go.method === 'get' &&
    !go.postfields.length &&
    target.hash
  ) {
    var index = cardIndexFromHash(target.hash);
    if (index === null) {
      showMessage(TEXTS.noCard(decodeURIComponentSafe(target.hash.slice(1))));
      return 'stayed';
    }
    if (!beginMove(false)) return stopMoving();
    applySetvars(go.setvars);
    enterCard(index, 'forward', index === current ? 'replace' : 'push');
    return 'left';
  }
  if (!beginMove(true)) return stopMoving();
  applySetvars(go.setvars);
  stopTimer();
  leaveForNextDeck(target);
  navigate(target, go);
  return 'away';
}

// What the next deck of this tab needs to know: how deep it stands in the context, and which
// deck sent it there (for its access check).
function leaveForNextDeck(target) {
  writePendingRecord();
  storeSet(
    NEXT_KEY,
    JSON.stringify({
      target: withoutHash(target.href),
      depth: entry.depth + 1,
      referrer: deckUrl,
      at: Date.now()
    })
  );
}

function setReferrerPolicy(sendReferer) {
  if (!sendReferer) return;
  var meta = document.querySelector('meta[name="referrer"]') || create('meta');
  meta.setAttribute('name', 'referrer');
  meta.setAttribute('content', 'unsafe-url');
  if (!meta.parentNode) document.head.appendChild(meta);
}

// A go to another deck is an ordinary navigation of the tab. Fields go through a form, so
// the browser encodes them in the page's (or accept-charset's) character set.
function navigate(target, go) {
  setReferrerPolicy(go.sendReferer);
  if (go.method === 'get' && !go.postfields.length) {
    location.assign(target.href);
    return;
  }
  var action = target.href;
  var pairs = go.postfields;
  if (go.method === 'get') {
    var submission = getSubmission(action, pairs, pageIsUtf8());
    if (submission.address) {
      location.assign(submission.address);
      return;
    }
    action = submission.action;
    pairs = submission.pairs;
  }
  var form = create('form');
  form.method = go.method;
  form.action = action;
  if (go.acceptCharset) form.acceptCharset = go.acceptCharset;
  if (go.method === 'post' && /multipart\/form-data/i.test(go.enctype || ''))
    form.enctype = 'multipart/form-data';
  pairs.forEach(function (pair) {
    var input = create('input');
    input.type = 'hidden';
    input.name = pair[0];
    input.value = pair[1];
    form.appendChild(input);
  });
  screen.forms.appendChild(form);
  form.submit();
}

// ---- access control -----------------------------------------------------------------------

// Whether the referring deck may open this one, by the head's access element: the referrer's
// host must end with the domain on a label boundary and its path start with the path on a
// segment boundary. Without an access element, or without a known referrer, any deck may.
function accessAllowed(from) {
  var access = deck.head ? childElements(deck.head, 'access')[0] : null;
  if (!access || !from) return true;
  var source = resolve(from);
  if (!source || !/^https?:$/.test(source.protocol)) return true;
  var domain = String(attribute(access, 'domain') || location.hostname)
    .toLowerCase()
    .replace(/^\.+|\.+$/g, '');
  var host = source.hostname.toLowerCase();
  if (host !== domain && !host.endsWith('.' + domain)) return false;
  var pathAttribute = attribute(access, 'path') || '/';
  var path = resolve(pathAttribute);
  var prefix = path ? path.pathname : '/';
  var sourcePath = source.pathname;
  if (prefix === '/' || sourcePath === prefix) return true;
  var withSlash = prefix.endsWith('/') ? prefix : prefix + '/';
  return sourcePath.startsWith(withSlash);
}

function showDenied(from) {
  screen.title.textContent = TEXTS.deniedTitle;
  screen.title.hidden = false;
  document.title = TEXTS.deniedTitle;
  screen.card.textContent = '';
  screen.card.appendChild(create('p', 'wml-p wml-denied', TEXTS.denied(from)));
  var back = create('button', 'wml-softkey', SOFTKEY_WORDS.prev);
  back.type = 'button';
  back.addEventListener(
    'click',
    guard(function () {
      history.back();
    })
  );
  screen.softkeys.textContent = '';
  screen.softkeys.appendChild(back);
}

// ---- in-page dialogs ------------------------------------------------------------------------

export function dialog(text, withField, initial, okLabel, cancelLabel, done) {
  var layer = create('div', 'wml-dialog');
  var box = create('div', 'wml-dialog-box');
  box.appendChild(create('p', 'wml-dialog-text', String(text)));
  var field = null;
  if (withField) {
    field = create('input', 'wml-input');
    field.type = 'text';
    field.value = initial === undefined || initial === null ? '' : String(initial);
    box.appendChild(field);
  }
  var buttons = create('div', 'wml-softkeys');
  function answer(ok) {
    if (layer.parentNode) layer.parentNode.removeChild(layer);
    if (typeof done === 'function') done(ok, field ? field.value : null);
  }
  [
    [okLabel || TEXTS.ok, true],
    [cancelLabel, false]
  ].forEach(function (choice) {
    if (!choice[0]) return;
    var button = create('button', 'wml-softkey', String(choice[0]));
    button.type = 'button';
    button.addEventListener(
      'click',
      guard(function () {
        answer(choice[1]);
      })
    );
    buttons.appendChild(button);
  });
  box.appendChild(buttons);
  layer.appendChild(box);
  screen.root.appendChild(layer);
  if (field) field.focus();
}

// ---- the interface ------------------------------------------------------------------------

// What the deck inspector shows of this context: its variables, where the card stands in the
// context's history (depth entries of the tab's history lie before it), the card and the state
// of its timer. Only the page's own state: nothing here decides what the page may do.
function inspection() {
  var names = Object.keys(variables).sort();
  var card = current >= 0 ? deck.cards[current] : null;
  return {
    variables: names.map(function (name) {
      return {name: name, value: variables[name]};
    }),
    history: {depth: entry.depth, seq: entry.seq, referrer: referrer},
    card: card
      ? {id: attribute(card, 'id') || '', index: current, title: attribute(card, 'title') || ''}
      : null,
    timer: timer ? {name: timer.name, leftMs: timerLeftMs(timer), paused: timer.paused} : null
  };
}

var api = {
  getVar: function (name) {
    return getVar(name);
  },
  setVar: function (name, value) {
    return setVar(name, value);
  },
  go: function (href, options) {
    options = options || {};
    return performGo({
      href: String(href || ''),
      method: String(options.method || 'get').toLowerCase() === 'post' ? 'post' : 'get',
      postfields: options.postfields || [],
      setvars: options.setvars || [],
      acceptCharset: options.acceptCharset || null,
      enctype: options.enctype || null,
      sendReferer: !!options.sendReferer
    });
  },
  prev: function () {
    return performPrev([]);
  },
  refresh: function () {
    renderCurrent();
  },
  newContext: function () {
    clearVariables();
    entry.depth = 0;
    changeHistory(false, null);
  },
  getCurrentCard: function () {
    return attribute(deck.cards[current], 'id') || '';
  },
  alert: function (text, done) {
    dialog(text, false, null, TEXTS.ok, null, function () {
      if (done) done();
    });
  },
  confirm: function (text, ok, cancel, done) {
    dialog(text, false, null, ok || TEXTS.ok, cancel || TEXTS.cancel, function (answer) {
      if (done) done(answer);
    });
  },
  prompt: function (text, initial, done) {
    dialog(text, true, initial, TEXTS.ok, TEXTS.cancel, function (answer, value) {
      if (done) done(answer ? value : null);
    });
  },
  showMessage: function (text) {
    showMessage(String(text));
  },
  registerScriptEngine: function (engine) {
    setScriptEngine(engine && typeof engine.run === 'function' ? engine : null);
  },
  inspect: function () {
    return JSON.stringify(inspection());
  },
  timer: function (action) {
    return controlTimer(String(action));
  },
  renderMs: 0
};

// ---- start ----------------------------------------------------------------------------------

// The first card written ahead (wml_runtime_ready.js), from the moment the deck is found until
// the card is shown, and the number of the deck's cards it gives, which spares reading the deck
// to check a history entry's card.
var readyCard = null;
var readyCount = 0;

function cardCount() {
  return readyCount || deck.cards.length;
}

// Whether a history entry's state was written by this runtime for a card of this deck.
function recordsACardOfThisDeck(state) {
  return Boolean(
    state &&
    state.lanyouWml &&
    state.deck === deckUrl &&
    Number.isInteger(state.index) &&
    state.index >= 0 &&
    state.index < cardCount()
  );
}

function onPopState(event) {
  settleStart();
  // The tab has moved to another entry already, so a record still waiting for the loaded entry
  // can no longer be written there.
  setPendingRecord(null);
  arriveAtEntry();
  var state = event.state;
  var shown = parseInt(storeGet(SHOWN_KEY), 10) || 0;
  if (recordsACardOfThisDeck(state)) {
    setEntry({seq: state.seq, depth: state.depth});
    enterCard(state.index, state.seq < shown ? 'backward' : 'forward', 'none');
    return;
  }
  // A fragment typed by hand names a card of this deck.
  var index = cardIndexFromHash(location.hash);
  if (index !== null) enterCard(index, 'forward', 'replace');
}

// The keys a phone user looks for: F1 and F2 press the first two softkeys, as a phone's left
// and right softkeys did (the Menu key presses the second, the options side); Up and Down move
// the focus between the card's links and fields, as a phone's joystick did. Past the first or
// the last, the keys scroll the page as before. True when the key was taken.
function onPhoneKey(event) {
  var softkey = {F1: 0, F2: 1, ContextMenu: 1}[event.key];
  if (softkey !== undefined) {
    var buttons = screen.softkeys.hidden
      ? []
      : screen.softkeys.querySelectorAll('button.wml-softkey');
    if (!buttons[softkey]) return false;
    buttons[softkey].click();
    return true;
  }
  if (event.key !== 'ArrowDown' && event.key !== 'ArrowUp') return false;
  if (event.target && /^(select|textarea)$/i.test(event.target.tagName || '')) return false;
  var stops = Array.prototype.filter.call(
    screen.card.querySelectorAll('a[href], input, select, textarea, button'),
    function (stop) {
      return !stop.disabled && stop.getClientRects().length > 0;
    }
  );
  var at = stops.indexOf(document.activeElement);
  var next = event.key === 'ArrowDown' ? at + 1 : (at < 0 ? stops.length : at) - 1;
  if (next < 0 || next >= stops.length) return false;
  stops[next].focus();
  stops[next].scrollIntoView({block: 'nearest'});
  return true;
}

function onKeyDown(event) {
  settleStart();
  if (event.altKey || event.ctrlKey || event.metaKey || event.defaultPrevented) return;
  if (onPhoneKey(event)) {
    event.preventDefault();
    return;
  }
  var target = event.target;
  if (target && /^(input|select|textarea)$/i.test(target.tagName || '')) return;
  var action = accessKeys[event.key];
  if (!action) return;
  event.preventDefault();
  action();
}

// The card an entry starts on: the one its record names, or else the fragment's, or the first.
function startIndex(state) {
  if (recordsACardOfThisDeck(state)) return state.index;
  var index = cardIndexFromHash(location.hash);
  return index === null ? 0 : index;
}

// Where this entry stands, from its record `state`: as recorded when the tab comes back to it,
// or as the deck that sent the tab here left it. The direction its card is entered in.
function takeEntry(state) {
  if (recordsACardOfThisDeck(state)) {
    setEntry({seq: state.seq, depth: state.depth});
    setReferrer(state.referrer || '');
    var shown = parseInt(storeGet(SHOWN_KEY), 10) || 0;
    return state.seq < shown ? 'backward' : 'forward';
  }
  var next = storeJson(NEXT_KEY);
  if (next) storeSet(NEXT_KEY, null);
  var fresh = next && (next.target === deckUrl || Date.now() - next.at < 30000);
  setEntry({seq: nextSequence(), depth: fresh ? Math.max(0, next.depth | 0) : 0});
  setReferrer(fresh ? String(next.referrer || '') : document.referrer);
  return 'forward';
}

function now() {
  return window.performance ? performance.now() : Date.now();
}

// Cancels what the converted page scheduled for itself, then calls `then`. The page's meta
// refresh was scheduled the moment the parser met it, and the engine keeps one scheduled
// navigation per frame: a newer location change replaces a pending refresh. A location change
// to a script address that only sets a flag is such a navigation, and it leaves the document
// as it is. The engine runs it a moment later and drops any navigation scheduled before it
// runs, so the card (and with it every way for the user to navigate) appears only once the
// flag is set. (Stopping the load or reopening the document does not reliably cancel the
// refresh in WebKitGTK; the runtime tests prove this way does.)
function silenceConvertedPage(then) {
  window[SILENCED_FLAG] = false;
  try {
    location.href = SILENCING_ADDRESS;
  } catch (error) {
    logError('the page could not be silenced: ' + error);
  }
  // The flag is looked at every time the page is free again, so the card follows within a
  // moment; where script addresses are refused, it still appears, after half a second.
  var giveUpAt = Date.now() + 500;
  (function wait() {
    if (window[SILENCED_FLAG] || Date.now() > giveUpAt) {
      then();
      return;
    }
    setTimeout(wait, 0);
  })();
}

// The converted page's body and its own style attribute while the runtime keeps it from being
// drawn: from the moment the deck has been read until the card takes its place.
var hiddenPage = null;
var hiddenPageStyle = null;

function hideConvertedPage() {
  hiddenPage = document.body;
  if (!hiddenPage) return;
  hiddenPageStyle = hiddenPage.getAttribute('style');
  hiddenPage.style.setProperty('display', 'none', 'important');
}

// Gives `body` (the converted page's, or a copy of it) the style attribute the page had.
function restorePageStyle(body) {
  if (!hiddenPage || !body) return;
  if (hiddenPageStyle === null) body.removeAttribute('style');
  else body.setAttribute('style', hiddenPageStyle);
}

// What start does once the first card is in the page: it listens for the history, keys and the
// page's coming and going.
function listen() {
  window.addEventListener('popstate', guard(onPopState));
  // Whatever the user clicks or types first, the next move is the user's own. These listeners
  // act before any other of the runtime's, so the card written ahead is made whole, and its
  // links' and softkeys' listeners are added, before the event reaches them.
  var userActs = guard(function () {
    userPaced = true;
    settleStart();
  });
  window.addEventListener('click', userActs, true);
  window.addEventListener('keydown', userActs, true);
  document.addEventListener('keydown', guard(onKeyDown));
  window.addEventListener(
    'pagehide',
    guard(function () {
      settleStart();
      stopTimer();
      writePendingRecord();
    })
  );
  // A page the engine kept in its back-forward cache is entered again as a phone would.
  window.addEventListener(
    'pageshow',
    guard(function (event) {
      if (!event.persisted || current < 0) return;
      // Another deck may have changed the context meanwhile.
      loadVariables();
      arriveAtEntry();
      enterCard(current, 'backward', 'none');
    })
  );
}

// The rest of entering the card written ahead, which its showing does not wait for: the
// converted page taken out, the context read where the card does not need it at once, the
// entry's place among the tab's and its record, the count of moves taken over, the card's links
// made whole, and the interface, which appears with them. Done once the first frame has been drawn, or before, when a listener of the
// runtime's acts first, or within a twentieth of a second where no frame is drawn (a page out
// of sight). Reading and writing the tab's storage costs the engine more than showing the card.
// Null when nothing is left to do, or else the entry's record as it was when the card showed
// (a move back or forward has replaced history.state by the time its listener settles),
// whether the context has been read and the converted page's body still to take out.
var unsettledEntry = null;

function settleStart() {
  if (!unsettledEntry) return;
  var left = unsettledEntry;
  unsettledEntry = null;
  if (left.page.parentNode) left.page.parentNode.removeChild(left.page);
  if (!left.loaded) loadVariables();
  takeEntry(left.state);
  arriveAtEntry();
  recordEntry('initial');
  storeSet(SHOWN_KEY, String(entry.seq));
  settleReadyCard();
  window.lanyouWml = api;
}

function start(elapsed) {
  var started = now();
  var page = null;
  var shown = null;
  try {
    page = document.body;
    var state = history.state;
    // The card written ahead shows where the runtime would draw that very card: the deck's first,
    // with none of the variables it refers to set.
    // A page loaded afresh has neither a record nor a fragment.
    var ready =
      readyCard && ((!state && !location.hash) || startIndex(state) === 0) ? readyCard : null;
    readyCard = null;
    // The card written ahead needs the tab's context the moment it shows only to check the
    // variables its text refers to (where it refers to none, it fits whatever is set), to set
    // up its fields from them, or to start its timer.
    var loaded =
      !ready ||
      Boolean(ready.getAttribute('data-wml-vars')) ||
      ready.hasAttribute('data-wml-fields') ||
      ready.hasAttribute('data-wml-timer');
    if (loaded) loadVariables();
    if (ready && loaded && !readyCardFits(ready)) ready = null;
    setScreen(ready ? readyScreen(ready) : buildScreen());
    // The converted page's body gives way to an empty copy of itself that holds the screen: one
    // swap, however much the page holds, and the old body is kept whole for the way back. The
    // card written ahead goes in before the hidden body, which the document no longer takes for
    // its body and which leaves once the card has settled: taking it out costs the engine as
    // much as putting the card in.
    shown = page.cloneNode(false);
    if (page === hiddenPage) restorePageStyle(shown);
    shown.classList.add('wml-runtime');
    shown.appendChild(screen.root);
    if (ready) page.parentNode.insertBefore(shown, page);
    else page.parentNode.replaceChild(shown, page);
    if (ready) {
      // The card written ahead has no entering event and no new context, and its deck no access
      // control, so entering it is showing it and recording the entry.
      setCurrent(0);
      unsettledEntry = {state: state, loaded: loaded, page: page};
      showReadyCard(ready, settleStart);
      listen();
      var settle = guard(settleStart);
      requestAnimationFrame(function () {
        setTimeout(settle, 0);
      });
      setTimeout(settle, 50);
    } else {
      enterFirstCard(state);
    }
    api.renderMs = elapsed + now() - started;
  } catch (error) {
    startFailed(error, page, shown);
  }
}

// Enters the entry's card where the runtime draws it: the card written ahead's way is in start,
// and kept apart from this one, which the engine compiles only where it is called.
function enterFirstCard(state) {
  var index = startIndex(state);
  var direction = takeEntry(state);
  arriveAtEntry();
  window.lanyouWml = api;
  if (!accessAllowed(referrer)) {
    showDenied(referrer);
  } else {
    setCurrent(index);
    enterCard(index, direction, 'initial');
  }
  listen();
}

// Puts the converted page back where the runtime could not take it over.
function startFailed(error, page, shown) {
  logError(String((error && error.message) || error));
  if (shown && shown.parentNode) {
    if (page.parentNode) shown.parentNode.removeChild(shown);
    else shown.parentNode.replaceChild(page, shown);
  }
  restorePageStyle(hiddenPage);
  if (window.lanyouWml === api) delete window.lanyouWml;
}

// The deck element: the one of its type that carries the nonce of this script's own element, a
// token the filter makes afresh for every page. The page's own markup comes before both and is
// written without knowing it, so no element of the page is taken for the deck, wherever it
// stands and whatever its id. Markup can name elements after the document's members
// (<img name="currentScript">), so those are read from Document.prototype. Called while this
// script first runs, the one time the document names its element.
function deckElement() {
  var own = Object.getOwnPropertyDescriptor(Document.prototype, 'currentScript').get.call(document);
  var nonce = own ? own.nonce : '';
  if (!nonce) return null;
  var found = Document.prototype.querySelectorAll.call(
    document,
    'script[type="' + DECK_ELEMENT_TYPE + '"]'
  );
  for (var i = 0; i < found.length; i++) {
    if (found[i].nonce === nonce) return found[i];
  }
  return null;
}

// Reads the deck at once, and takes the page over once the parser has finished with it.
export function boot() {
  var element = deckElement();
  if (!element) return;
  var started = now();
  try {
    readyCard = readyCardAfter(element);
    // How many cards the deck has, as the card written ahead says.
    readyCount = readyCard ? parseInt(readyCard.getAttribute('data-wml-cards'), 10) || 0 : 0;
    setDeck(readyCard ? deckReadLater(element) : decodeDeck(element));
  } catch (error) {
    logError(String((error && error.message) || error));
    return;
  }
  // The converted page is not drawn in the moments before the card replaces it: a page that is
  // never laid out costs nothing to take down, and the user never sees it flash.
  hideConvertedPage();
  var elapsed = now() - started;
  var takeOver = guard(function () {
    silenceConvertedPage(function () {
      start(elapsed);
    });
  });
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', takeOver);
  else takeOver();
}
