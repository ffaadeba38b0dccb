// The WML runtime, continued: the first card the filter wrote ahead (runtime/ready_card.h), which
// the runtime shows as it stands instead of reading the deck and drawing the card, and the deck
// read only when the user or a task first needs it. Start with readyCardAfter.

import {followable, resolve} from './wml_addresses.js';
import {
  accessKeys,
  create,
  deck,
  decodeDeck,
  firstTask,
  getVar,
  guard,
  screen,
  tagOf
} from './wml_runtime.js';
import {
  followLink,
  setUpField,
  showAltOnError,
  softkeysOf,
  startTimer
} from './wml_runtime_cards.js';
import {performTask} from './wml_runtime_tasks.js';

// The card written ahead: a template element right after the deck's element and the parts that
// follow it, holding the screen as buildScreen makes it with the first card in it as
// renderCurrent draws it while no variable it refers to is set. The runtime looks for it on
// every page it starts on, where every function called for the first time costs the engine its
// compilation, so this one calls none of the runtime's. (The page is HTML: its elements' local
// names are in lower case.)
export function readyCardAfter(element) {
  var type = element.getAttribute('type');
  var next = element.nextElementSibling;
  while (next && next.localName === 'script' && !next.nonce && next.getAttribute('type') === type) {
    next = next.nextElementSibling;
  }
  return next && next.localName === 'template' && next.hasAttribute('data-wml-cards') ? next : null;
}

// The deck, read from its element the first time anything asks for any part of it.
export function deckReadLater(element) {
  var read = null;
  return new Proxy(
    {},
    {
      get: function (target, key) {
        if (!read) read = decodeDeck(element);
        return read[key];
      }
    }
  );
}

// Whether the card written ahead shows what the runtime would: none of the variables its text
// refers to is set (the filter wrote it with every one unset).
export function readyCardFits(ready) {
  var names = (ready.getAttribute('data-wml-vars') || '').split(' ');
  for (var i = 0; i < names.length; i++) {
    if (names[i] && getVar(names[i]) !== '') return false;
  }
  return true;
}

// The screen the filter wrote ahead, taken out of its template for the page.
export function readyScreen(ready) {
  var root = ready.content.firstElementChild;
  var parts = root.children;
  return {
    root: root,
    title: parts[0],
    card: parts[1],
    message: parts[2],
    softkeys: parts[3],
    forms: parts[4]
  };
}

// The card's links and softkeys written ahead, by their place among the card's: each one does
// what the element of the deck at that place does once the runtime draws it.
var readyLinks = new WeakMap();
var readyKeys = new WeakMap();

// Makes the card written ahead, now in the page as the screen's card, what the runtime would
// have drawn, in two steps. This one is what the card needs the moment it shows: the page's
// title, its images' fallback to their text (an image may fail in the next task), its fields set
// up as makeInput sets them up (from what the filter wrote of each in data-wml-fields: name,
// format, emptyok, value and access key) and its timer, read from the deck as the runtime starts
// it once it has drawn the card. The card's links and softkeys get one listener each in the
// second step (settleReadyCard), which `beforeUse` takes: the runtime's listeners on the window,
// which act on a click or a key before any other, call it first.
export function showReadyCard(ready, beforeUse) {
  unsettled = ready;
  settleFirst = beforeUse;
  showReadyTitle(ready);
  var images = screen.card.getElementsByTagName('img');
  for (var j = 0; j < images.length; j++) {
    showAltOnError(images[j], create('span', 'wml-img-alt', images[j].alt));
  }
  // Fields and links take their access keys in the order the card shows them, so a card with
  // fields has its links made whole at once too.
  if (ready.hasAttribute('data-wml-fields')) settleControls(ready);
  if (ready.hasAttribute('data-wml-timer')) startTimer(deck.cards[0]);
}

// The converted page has the card's title as a rule, and setting it again costs the engine. Its
// title element may be in its body, which leaves the document when the card settles.
function showReadyTitle(ready) {
  var title = ready.getAttribute('data-wml-title');
  if (title && document.title !== title) document.title = title;
}

// The card written ahead still to be made whole, and what to call before either of its
// listeners acts while it is.
var unsettled = null;
var settleFirst = null;

// The second step, once the card has been drawn and the converted page taken out: the page's
// title set again where it went with the page, the links' addresses resolved as makeLink and
// makeAnchor resolve them, their access keys, the softkeys' places, and the listeners of both.
export function settleReadyCard() {
  if (!unsettled) return;
  var ready = unsettled;
  unsettled = null;
  showReadyTitle(ready);
  if (!ready.hasAttribute('data-wml-fields')) settleControls(ready);
  screen.card.addEventListener('click', guard(onReadyLinkClick));
  screen.softkeys.addEventListener('click', guard(onReadyKeyClick));
  var keys = screen.softkeys.children;
  for (var k = 0; k < keys.length; k++) readyKeys.set(keys[k], k);
}

function settleControls(ready) {
  var fields = JSON.parse(ready.getAttribute('data-wml-fields') || '[]');
  var controls = screen.card.querySelectorAll('a, input');
  for (var i = 0, links = 0, inputs = 0; i < controls.length; i++) {
    var control = controls[i];
    if (tagOf(control) === 'input') {
      var wml = fields[inputs++];
      setUpField(control, {
        name: wml[0],
        format: wml[1],
        emptyok: wml[2],
        title: control.getAttribute('title') || '',
        value: wml[3],
        accesskey: wml[4]
      });
      continue;
    }
    readyLinks.set(control, links);
    resolveReadyLink(control);
    var key = control.getAttribute('accesskey');
    if (key && !(key in accessKeys)) accessKeys[key] = followReadyLink.bind(null, links);
    links++;
  }
}

// A link's address as written is resolved against the page's; an anchor's is "#" for a task
// that is not a go, and stays so where a go's does not resolve to an address it may follow.
function resolveReadyLink(link) {
  var raw = link.getAttribute('href');
  if (raw === null) return;
  var anchor = link.classList.contains('wml-anchor');
  if (anchor && raw === '#') return;
  var target = resolve(raw);
  if (anchor) {
    if (target && followable(target.href)) link.href = target.href;
    else link.setAttribute('href', '#');
  } else if (target) {
    link.href = target.href;
  } else {
    link.removeAttribute('href');
  }
}

// The card's links and anchors in the deck, in the order the card shows them.
function deckLinks() {
  return Array.prototype.filter.call(deck.cards[0].getElementsByTagName('*'), function (element) {
    var tag = tagOf(element);
    return tag === 'a' || tag === 'anchor';
  });
}

function followReadyLink(index) {
  var element = deckLinks()[index];
  if (tagOf(element) === 'a') {
    followLink(element);
    return;
  }
  // An anchor without a task does nothing, as the runtime draws it.
  var task = firstTask(element);
  if (task) performTask(task);
}

function onReadyLinkClick(event) {
  if (unsettled) settleFirst();
  var link = event.target && event.target.closest ? event.target.closest('a') : null;
  if (!link || !readyLinks.has(link)) return;
  event.preventDefault();
  followReadyLink(readyLinks.get(link));
}

function onReadyKeyClick(event) {
  if (unsettled) settleFirst();
  var button = event.target && event.target.closest ? event.target.closest('button') : null;
  if (!button || !readyKeys.has(button)) return;
  performTask(softkeysOf(deck.cards[0])[readyKeys.get(button)].task);
}
