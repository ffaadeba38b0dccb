// The WML runtime: renders the deck that the filter appends to a converted page as a phone did,
// one card at a time with its softkeys, variables, timers and events. Start reading at boot().
//
// The deck arrives in <script type="application/x-lanyou-wml-deck" id="lanyou-wml-deck"> as
// base64 of well-formed UTF-8 XML. Without that element the script does nothing, and the
// converted page stands. Once the deck has parsed and the page has finished parsing, the runtime
// cancels what the converted page scheduled (its meta refresh: see silenceConvertedPage),
// replaces the body's content with the current card and keeps the head. An internal error
// leaves the converted page visible and logs one console line; nothing thrown here reaches the
// page.
//
// The interface for a WMLScript engine (and for tests), window.lanyouWml:
//   getVar(name)               the variable's value, '' when unset
//   setVar(name, value)        sets it; false when the name is not a WML variable name
//   go(href, options)          runs a go task as if from the current card. href is taken as
//                              written (no variable substitution); options may hold method
//                              ('get'|'post'), postfields and setvars (arrays of [name, value]),
//                              acceptCharset, enctype, sendReferer.
//   prev(), refresh()          the prev and refresh tasks
//   newContext()               clears every variable and the card history of this context
//   getCurrentCard()           the current card's id ('' for a card without one)
//   alert(text, done)          in-page dialogs that call back once answered:
//   confirm(text, ok, cancel, done)   done(true) for ok, done(false) for cancel;
//   prompt(text, initial, done)       done(text), or done(null) when cancelled
//   registerScriptEngine(engine)
//                              a go to "unit.wmls#function(arguments)" calls
//                              engine.run(unitUrl, functionName, argumentText, lanyouWml), where
//                              unitUrl is absolute without its fragment and argumentText is the
//                              text between the parentheses as written. Without an engine the
//                              card shows a short message instead.
//   renderMs                   how long the first render took, in milliseconds
(function () {
  'use strict';

  var DECK_ELEMENT_ID = 'lanyou-wml-deck';
  // Per-tab, per-site storage keys: the variables, the record a go leaves for the next deck,
  // the last history sequence number handed out, and the one last shown.
  var VARS_KEY = 'lanyou.wml.vars';
  var NEXT_KEY = 'lanyou.wml.next';
  var SEQ_KEY = 'lanyou.wml.seq';
  var SHOWN_KEY = 'lanyou.wml.shown';
  // Limits that keep a hostile deck from hanging the tab: events that move between cards
  // without the user, and how deep markup nests before it is shown as plain text.
  var MAX_EVENT_CHAIN = 16;
  var MAX_NESTING = 200;
  var MAX_TIMER_TENTHS = 20000000;

  var REFERENCE = /\$\$|\$\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*(?::\s*([A-Za-z]+)\s*)?\)|\$([A-Za-z_][A-Za-z0-9_]*)/g;
  var VARIABLE_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;
  var TASK_TAGS = {go: true, prev: true, refresh: true, noop: true};
  // Markup that never shows as card content: tasks, events, softkeys (shown in the bar) and
  // the deck's structure.
  var HIDDEN_TAGS = {go: true, prev: true, refresh: true, noop: true, setvar: true, postfield: true,
    onevent: true, timer: true, 'do': true, head: true, template: true, card: true, access: true,
    meta: true, option: true, optgroup: true};
  var SIMPLE_TAGS = {b: 'b', i: 'i', u: 'u', em: 'em', strong: 'strong', small: 'small', pre: 'pre'};
  var ALIGN_CLASSES = {left: 'wml-align-left', center: 'wml-align-center', right: 'wml-align-right'};
  var COLUMN_ALIGN = {L: 'wml-align-left', C: 'wml-align-center', R: 'wml-align-right'};
  var SOFTKEY_WORDS = {accept: 'OK', prev: 'Back', help: 'Help', reset: 'Reset', options: 'Options',
    'delete': 'Delete', unknown: 'Menu'};

  // ---- small helpers --------------------------------------------------------------------

  function logError(message) {
    try {
      console.error('Lanyou WML runtime: ' + message);
    } catch (ignored) {
      // Nothing more can be done without a console.
    }
  }

  // Wraps an event handler so that nothing it throws reaches the page.
  function guard(handler) {
    return function () {
      try {
        return handler.apply(this, arguments);
      } catch (error) {
        logError(String(error && error.stack || error));
      }
    };
  }

  function tagOf(node) {
    return node && node.nodeType === 1 ? String(node.localName).toLowerCase() : '';
  }

  function attribute(element, name) {
    return element.hasAttribute(name) ? element.getAttribute(name) : null;
  }

  function childElements(node, tag) {
    var found = [];
    for (var child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === 1 && (!tag || tagOf(child) === tag)) found.push(child);
    }
    return found;
  }

  function firstTask(element) {
    for (var child = element.firstChild; child; child = child.nextSibling) {
      if (TASK_TAGS[tagOf(child)]) return child;
    }
    return null;
  }

  function create(tag, className, text) {
    var element = document.createElement(tag);
    if (className) element.className = className;
    if (text !== undefined && text !== null) element.textContent = text;
    return element;
  }

  function withoutHash(href) {
    var hash = href.indexOf('#');
    return hash < 0 ? href : href.slice(0, hash);
  }

  // ---- storage: the tab's WML context -----------------------------------------------------

  // sessionStorage is per tab and per site, as a phone's context was per browser session;
  // where it is refused (a file page, private settings) the context lives in this page only.
  var memoryStore = {};

  function storeGet(key) {
    try {
      return window.sessionStorage.getItem(key);
    } catch (error) {
      return Object.prototype.hasOwnProperty.call(memoryStore, key) ? memoryStore[key] : null;
    }
  }

  function storeSet(key, value) {
    try {
      if (value === null) window.sessionStorage.removeItem(key);
      else window.sessionStorage.setItem(key, value);
    } catch (error) {
      if (value === null) delete memoryStore[key];
      else memoryStore[key] = value;
    }
  }

  function storeJson(key) {
    try {
      var value = JSON.parse(storeGet(key) || 'null');
      return value && typeof value === 'object' ? value : null;
    } catch (error) {
      return null;
    }
  }

  var variables = Object.create(null);

  function loadVariables() {
    variables = Object.create(null);
    var stored = storeJson(VARS_KEY) || {};
    for (var name in stored) {
      if (VARIABLE_NAME.test(name) && typeof stored[name] === 'string') variables[name] = stored[name];
    }
  }

  function saveVariables() {
    storeSet(VARS_KEY, JSON.stringify(variables));
  }

  function hasVar(name) {
    return VARIABLE_NAME.test(name) && name in variables && variables[name] !== '';
  }

  function getVar(name) {
    name = String(name);
    return VARIABLE_NAME.test(name) && name in variables ? variables[name] : '';
  }

  function setVar(name, value) {
    name = String(name);
    if (!VARIABLE_NAME.test(name)) return false;
    variables[name] = String(value === undefined || value === null ? '' : value);
    saveVariables();
    return true;
  }

  function nextSequence() {
    var sequence = (parseInt(storeGet(SEQ_KEY), 10) || 0) + 1;
    storeSet(SEQ_KEY, String(sequence));
    return sequence;
  }

  // ---- variable references ----------------------------------------------------------------

  function convert(value, conversion) {
    switch (conversion) {
      case 'e':
      case 'escape':
        return encodeURIComponent(value);
      case 'u':
      case 'unesc':
        try {
          return decodeURIComponent(value.replace(/\+/g, ' '));
        } catch (error) {
          return value;
        }
      default:
        return value;
    }
  }

  // The text with each reference replaced by its variable's value, in one pass: a value that
  // itself holds a reference stays as it is, so a variable naming itself cannot loop.
  function substitute(text, defaultConversion) {
    if (text === null || text === undefined) return '';
    text = String(text);
    if (text.indexOf('$') < 0) return text;
    return text.replace(REFERENCE, function (whole, bracketed, conversion, bare) {
      if (whole === '$$') return '$';
      return convert(getVar(bracketed || bare), conversion ? conversion.toLowerCase() : defaultConversion);
    });
  }

  // ---- addresses ------------------------------------------------------------------------

  // Only http, https and relative addresses are followed; "java\tscript:" is caught as the URL
  // parser would read it, with tabs, line breaks and leading controls dropped.
  function followable(raw) {
    var cleaned = String(raw).replace(/[\u0000-\u0020]+/g, '');
    var scheme = /^([A-Za-z][A-Za-z0-9+.\-]*):/.exec(cleaned);
    if (!scheme) return true;
    var name = scheme[1].toLowerCase();
    return name === 'http' || name === 'https';
  }

  function resolve(raw) {
    try {
      return new URL(String(raw).trim(), document.baseURI);
    } catch (error) {
      return null;
    }
  }

  function schemeOf(raw) {
    var scheme = /^([A-Za-z][A-Za-z0-9+.\-]*):/.exec(String(raw).replace(/[\u0000-\u0020]+/g, ''));
    return scheme ? scheme[1].toLowerCase() : '';
  }

  // ---- input formats --------------------------------------------------------------------

  var FORMAT_CLASSES = {
    A: function (c) { return !/[0-9]/.test(c) && c === c.toUpperCase(); },
    a: function (c) { return !/[0-9]/.test(c) && c === c.toLowerCase(); },
    N: function (c) { return /[0-9]/.test(c); },
    n: function (c) { return !/\p{L}/u.test(c); },
    X: function (c) { return c === c.toUpperCase(); },
    x: function (c) { return c === c.toLowerCase(); },
    M: function () { return true; },
    m: function () { return true; }
  };

  // A format mask as a list of fixed positions plus an optional tail ("*f" or "nf"), or null
  // when the mask is absent or malformed (a malformed mask is ignored, as phones did).
  function parseFormat(text) {
    if (text === null || text === '') return null;
    var items = [];
    var tail = null;
    for (var i = 0; i < text.length;) {
      if (tail) return null;
      var c = text.charAt(i);
      if (c === '\\') {
        if (i + 1 >= text.length) return null;
        items.push({literal: text.charAt(i + 1)});
        i += 2;
      } else if (c === '*' || /[1-9]/.test(c)) {
        var kind = text.charAt(i + 1);
        if (!FORMAT_CLASSES[kind]) return null;
        tail = {kind: kind, max: c === '*' ? Infinity : Number(c)};
        i += 2;
      } else if (FORMAT_CLASSES[c]) {
        items.push({kind: c});
        i += 1;
      } else {
        return null;
      }
    }
    return {items: items, tail: tail};
  }

  function fitsFormat(format, value) {
    var chars = Array.from(value);
    if (chars.length < format.items.length) return false;
    for (var i = 0; i < format.items.length; i++) {
      var item = format.items[i];
      if (item.literal !== undefined ? chars[i] !== item.literal : !FORMAT_CLASSES[item.kind](chars[i])) return false;
    }
    var rest = chars.slice(format.items.length);
    if (!format.tail) return rest.length === 0;
    return rest.length <= format.tail.max && rest.every(FORMAT_CLASSES[format.tail.kind]);
  }

  // Whether an input's value may leave the card: emptyok decides for an empty value when given.
  function valueFits(field, value) {
    if (value === '') {
      if (field.emptyok === 'true') return true;
      if (field.emptyok === 'false') return false;
    }
    return !field.format || fitsFormat(field.format, value);
  }

  // ---- the deck ---------------------------------------------------------------------------

  function decodeDeck(element) {
    var binary = atob(String(element.textContent).replace(/\s+/g, ''));
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    var text = new TextDecoder('utf-8').decode(bytes);
    var parsed = new DOMParser().parseFromString(text, 'application/xml');
    var root = parsed.documentElement;
    if (!root || tagOf(root) !== 'wml' || parsed.getElementsByTagName('parsererror').length) {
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

  var deck = null;
  var deckUrl = withoutHash(location.href);
  var current = -1;
  // Where this entry stands in the tab's history: its sequence number, and how many entries of
  // the current context lie before it (prev does nothing at 0).
  var entry = {seq: 0, depth: 0};
  var referrer = '';
  var fields = [];
  var accessKeys = Object.create(null);
  var timer = null;
  var eventChain = 0;
  var scriptEngine = null;
  var screen = null;

  function historyState() {
    return {lanyouWml: 1, deck: deckUrl, index: current, seq: entry.seq, depth: entry.depth, referrer: referrer};
  }

  function cardFragment(index) {
    var id = attribute(deck.cards[index], 'id');
    return id ? '#' + encodeURI(id) : location.pathname + location.search;
  }

  // The engine limits how often a page may change its history (a deck whose timer moves between
  // cards every tenth of a second reaches that limit): a refused change leaves the entry as it is.
  function changeHistory(push, address) {
    try {
      if (push) history.pushState(historyState(), '', address);
      else if (address === null) history.replaceState(historyState(), '');
      else history.replaceState(historyState(), '', address);
      return true;
    } catch (error) {
      return false;
    }
  }

  function recordEntry(mode) {
    if (mode === 'push') {
      entry = {seq: nextSequence(), depth: entry.depth + 1};
      if (!changeHistory(true, cardFragment(current))) changeHistory(false, cardFragment(current));
    } else if (mode === 'replace') {
      changeHistory(false, cardFragment(current));
    } else if (mode === 'initial') {
      // The deck's first entry keeps the address the tab loaded.
      changeHistory(false, null);
    }
  }

  // ---- the screen ---------------------------------------------------------------------------

  function buildScreen() {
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

  function refuse(href) {
    showMessage('This address cannot be opened here (' + schemeOf(href) + ').');
  }

  function showMessage(text) {
    screen.message.textContent = text;
    screen.message.hidden = false;
  }

  function clearMessage() {
    screen.message.textContent = '';
    screen.message.hidden = true;
  }

  // ---- rendering card content -------------------------------------------------------------

  function renderChildren(node, parent, depth) {
    for (var child = node.firstChild; child; child = child.nextSibling) {
      if (child.nodeType === 3 || child.nodeType === 4) {
        parent.appendChild(document.createTextNode(substitute(child.data, 'noesc')));
      } else if (child.nodeType === 1) {
        renderElement(child, parent, depth + 1);
      }
    }
  }

  function renderElement(element, parent, depth) {
    var tag = tagOf(element);
    if (HIDDEN_TAGS[tag]) return;
    if (depth > MAX_NESTING) {
      parent.appendChild(document.createTextNode(substitute(element.textContent, 'noesc')));
      return;
    }
    var made;
    if (SIMPLE_TAGS[tag]) {
      made = create(SIMPLE_TAGS[tag]);
    } else if (tag === 'big') {
      made = create('span', 'wml-big');
    } else if (tag === 'p') {
      made = create('p', 'wml-p');
      var align = String(attribute(element, 'align') || '').toLowerCase();
      if (ALIGN_CLASSES[align]) made.classList.add(ALIGN_CLASSES[align]);
      if (String(attribute(element, 'mode') || '').toLowerCase() === 'nowrap') made.classList.add('wml-nowrap');
    } else if (tag === 'br') {
      parent.appendChild(create('br'));
      return;
    } else if (tag === 'img') {
      parent.appendChild(makeImage(element));
      return;
    } else if (tag === 'table') {
      parent.appendChild(makeTable(element, depth));
      return;
    } else if (tag === 'fieldset') {
      made = create('fieldset', 'wml-fieldset');
      var title = attribute(element, 'title');
      if (title) made.appendChild(create('legend', '', substitute(title, 'noesc')));
    } else if (tag === 'a') {
      parent.appendChild(makeLink(element, depth));
      return;
    } else if (tag === 'anchor') {
      parent.appendChild(makeAnchor(element, depth));
      return;
    } else if (tag === 'input') {
      parent.appendChild(makeInput(element));
      return;
    } else if (tag === 'select') {
      parent.appendChild(makeSelect(element, depth));
      return;
    } else {
      // Markup the runtime does not know (HTML in a deck, tr outside a table) shows its content.
      renderChildren(element, parent, depth);
      return;
    }
    renderChildren(element, made, depth);
    parent.appendChild(made);
  }

  function makeImage(element) {
    var alt = substitute(attribute(element, 'alt') || '', 'noesc');
    var source = substitute(attribute(element, 'src') || '', 'escape');
    var altText = create('span', 'wml-img-alt', alt);
    if (!source || !followable(source)) return altText;
    var image = create('img', 'wml-img');
    image.alt = alt;
    ['width', 'height'].forEach(function (name) {
      var value = attribute(element, name);
      if (value && /^\d+%?$/.test(value)) image.setAttribute(name, value);
    });
    image.addEventListener('error', guard(function () {
      if (image.parentNode) image.parentNode.replaceChild(altText, image);
    }));
    image.src = source;
    return image;
  }

  function makeTable(element, depth) {
    var table = create('table', 'wml-table');
    var columns = Math.max(1, Math.min(parseInt(attribute(element, 'columns'), 10) || 1, 64));
    var aligns = String(attribute(element, 'align') || '').toUpperCase();
    var body = create('tbody');
    childElements(element, 'tr').forEach(function (row) {
      var tr = create('tr');
      var cells = childElements(row, 'td');
      for (var i = 0; i < columns; i++) {
        var td = create('td', COLUMN_ALIGN[aligns.charAt(i)] || 'wml-align-left');
        // Extra cells of a row are shown in its last column, as phones did.
        var own = i === columns - 1 ? cells.slice(i) : cells.slice(i, i + 1);
        own.forEach(function (cell) { renderChildren(cell, td, depth + 1); });
        tr.appendChild(td);
      }
      body.appendChild(tr);
    });
    table.appendChild(body);
    return table;
  }

  function addAccessKey(element, key, action) {
    if (!key) return;
    key = String(key).charAt(0);
    element.setAttribute('accesskey', key);
    if (!(key in accessKeys)) accessKeys[key] = action;
  }

  function makeLink(element, depth) {
    var raw = substitute(attribute(element, 'href') || '', 'escape');
    var link = create('a', 'wml-link');
    renderChildren(element, link, depth);
    var title = attribute(element, 'title');
    if (title) link.title = substitute(title, 'noesc');
    if (!raw || !followable(raw)) {
      link.className = 'wml-link wml-dead-link';
      if (raw) link.addEventListener('click', guard(function () { refuse(raw); }));
      return link;
    }
    var target = resolve(raw);
    if (target) link.href = target.href;
    // The address is read again when the link is followed: a field of the card may have changed
    // a variable it names since the card was shown.
    var follow = function () {
      performGo({href: substitute(attribute(element, 'href') || '', 'escape'), method: 'get', postfields: [], setvars: []});
    };
    link.addEventListener('click', guard(function (event) {
      event.preventDefault();
      follow();
    }));
    addAccessKey(link, attribute(element, 'accesskey'), follow);
    return link;
  }

  function makeAnchor(element, depth) {
    var link = create('a', 'wml-link wml-anchor');
    renderChildren(element, link, depth);
    var task = firstTask(element);
    var title = attribute(element, 'title');
    if (title) link.title = substitute(title, 'noesc');
    if (!link.textContent.trim() && !link.querySelector('img')) {
      link.textContent = substitute(title, 'noesc') || (tagOf(task) === 'prev' ? SOFTKEY_WORDS.prev : 'Link');
    }
    if (!task) return link;
    link.href = '#';
    if (tagOf(task) === 'go') {
      var target = resolve(substitute(attribute(task, 'href') || '', 'escape'));
      if (target && followable(target.href)) link.href = target.href;
    }
    var run = function () { performTask(task, false); };
    link.addEventListener('click', guard(function (event) {
      event.preventDefault();
      run();
    }));
    addAccessKey(link, attribute(element, 'accesskey'), run);
    return link;
  }

  function makeInput(element) {
    var name = attribute(element, 'name') || '';
    var field = {
      name: VARIABLE_NAME.test(name) ? name : '',
      format: parseFormat(attribute(element, 'format')),
      emptyok: String(attribute(element, 'emptyok') || '').toLowerCase(),
      title: substitute(attribute(element, 'title') || '', 'noesc')
    };
    var input = create('input', 'wml-input');
    input.type = String(attribute(element, 'type') || '').toLowerCase() === 'password' ? 'password' : 'text';
    // The variable's value wins over the value attribute, unless it does not fit the format.
    var fallback = substitute(attribute(element, 'value') || '', 'noesc');
    var initial = field.name && hasVar(field.name) ? getVar(field.name) : fallback;
    if (initial !== '' && field.format && !fitsFormat(field.format, initial)) {
      initial = field.format && fitsFormat(field.format, fallback) ? fallback : '';
    }
    var maxLength = parseInt(attribute(element, 'maxlength'), 10);
    if (maxLength > 0) input.maxLength = maxLength;
    var size = parseInt(attribute(element, 'size'), 10);
    if (size > 0) input.size = size;
    var tabIndex = parseInt(attribute(element, 'tabindex'), 10);
    if (tabIndex >= 0) input.tabIndex = tabIndex;
    if (field.title) {
      input.title = field.title;
      input.placeholder = field.title;
    }
    if (field.format) input.setAttribute('data-wml-format', attribute(element, 'format'));
    input.value = initial;
    if (field.name) setVar(field.name, initial);
    input.addEventListener('input', guard(function () {
      if (field.name) setVar(field.name, input.value);
      input.classList.remove('wml-invalid');
    }));
    addAccessKey(input, attribute(element, 'accesskey'), function () { input.focus(); });
    field.element = input;
    fields.push(field);
    return input;
  }

  // Checks every input of the card before a task leaves it; the first value that does not fit
  // stops the task with a visible message.
  function inputsFit() {
    for (var i = 0; i < fields.length; i++) {
      var field = fields[i];
      if (!valueFits(field, field.element.value)) {
        field.element.classList.add('wml-invalid');
        showMessage((field.title || field.name || 'A field') + ': the value does not fit the required format' +
            (field.format ? ' (' + field.element.getAttribute('data-wml-format') + ')' : '') + '.');
        try {
          field.element.focus();
        } catch (ignored) {
          // Focus is a courtesy; the message already says what is wrong.
        }
        return false;
      }
    }
    return true;
  }

  // A select is shown as a phone showed it, a list of choices (radio buttons, or check boxes
  // when it is multiple), so that picking a choice is always an event, even the current one.
  function makeSelect(element, depth) {
    var multiple = String(attribute(element, 'multiple') || '').toLowerCase() === 'true';
    var name = attribute(element, 'name') || '';
    var iname = attribute(element, 'iname') || '';
    name = VARIABLE_NAME.test(name) ? name : '';
    iname = VARIABLE_NAME.test(iname) ? iname : '';
    var group = 'wml-select-' + Math.random().toString(36).slice(2);
    var box = create('div', 'wml-select');
    var title = attribute(element, 'title');
    if (title) box.appendChild(create('div', 'wml-select-title', substitute(title, 'noesc')));
    var options = [];

    function addOptions(container, parent, level) {
      childElements(container).forEach(function (child) {
        var tag = tagOf(child);
        if (tag === 'optgroup' && level < MAX_NESTING) {
          var optgroup = create('div', 'wml-optgroup');
          var caption = attribute(child, 'title');
          if (caption) optgroup.appendChild(create('div', 'wml-optgroup-title', substitute(caption, 'noesc')));
          addOptions(child, optgroup, level + 1);
          parent.appendChild(optgroup);
        } else if (tag === 'option') {
          var row = create('label', 'wml-option');
          var control = create('input');
          control.type = multiple ? 'checkbox' : 'radio';
          control.name = group;
          row.appendChild(control);
          var text = create('span', 'wml-option-text');
          renderChildren(child, text, depth + level);
          if (!text.textContent && attribute(child, 'title')) text.textContent = substitute(attribute(child, 'title'), 'noesc');
          row.appendChild(text);
          var option = {element: child, control: control, value: substitute(attribute(child, 'value') || '', 'noesc')};
          options.push(option);
          control.addEventListener('click', guard(function () { picked(option); }));
          parent.appendChild(row);
        }
      });
    }
    addOptions(element, box, 1);

    function indicesFrom(text) {
      var chosen = [];
      String(text).split(';').forEach(function (part) {
        var index = parseInt(part, 10);
        if (/^\s*\d+\s*$/.test(part) && index >= 1 && index <= options.length && chosen.indexOf(index - 1) < 0) {
          chosen.push(index - 1);
        }
      });
      return chosen.length ? (multiple ? chosen : chosen.slice(0, 1)) : null;
    }

    function indicesOfValues(text) {
      var values = multiple ? String(text).split(';') : [String(text)];
      var chosen = [];
      options.forEach(function (option, index) {
        if (values.indexOf(option.value) >= 0 && (multiple || !chosen.length)) chosen.push(index);
      });
      return chosen.length ? chosen : null;
    }

    function storeChoice() {
      var values = [];
      var indices = [];
      options.forEach(function (option, index) {
        if (option.control.checked) {
          values.push(option.value);
          indices.push(String(index + 1));
        }
      });
      if (name) setVar(name, values.join(';'));
      if (iname) setVar(iname, indices.join(';'));
    }

    function picked(option) {
      storeChoice();
      var onpick = attribute(option.element, 'onpick');
      if (onpick !== null) {
        performTask({href: onpick}, false);
        return;
      }
      var event = eventElement(option.element, 'onpick');
      if (event) performTask(event, false);
    }

    // The initial choice: the index variable, the ivalue attribute, the value variable, the
    // value attribute, and otherwise the first option (none for a multiple select).
    var chosen = (iname && hasVar(iname) ? indicesFrom(getVar(iname)) : null) ||
        (attribute(element, 'ivalue') !== null ? indicesFrom(substitute(attribute(element, 'ivalue'), 'noesc')) : null) ||
        (name && hasVar(name) ? indicesOfValues(getVar(name)) : null) ||
        (attribute(element, 'value') !== null ? indicesOfValues(substitute(attribute(element, 'value'), 'noesc')) : null) ||
        (multiple || !options.length ? [] : [0]);
    chosen.forEach(function (index) { options[index].control.checked = true; });
    storeChoice();
    return box;
  }

  // ---- softkeys and events ----------------------------------------------------------------

  function doElements(container, deep) {
    if (!container) return [];
    if (!deep) return childElements(container, 'do');
    return Array.prototype.slice.call(container.getElementsByTagName('do'));
  }

  // The card's softkeys, then the template's that the card does not override; a softkey
  // whose task is noop hides one of the same name.
  function softkeysOf(card) {
    var keys = [];
    var seen = Object.create(null);
    function add(element) {
      var type = attribute(element, 'type') || 'unknown';
      var name = attribute(element, 'name') || type;
      if (name in seen) return;
      seen[name] = true;
      var task = firstTask(element);
      if (!task || tagOf(task) === 'noop') return;
      keys.push({element: element, type: type, name: name, task: task});
    }
    doElements(card, true).forEach(add);
    doElements(deck.template, false).forEach(add);
    return keys;
  }

  function renderSoftkeys(card) {
    screen.softkeys.textContent = '';
    softkeysOf(card).forEach(function (key) {
      var label = substitute(attribute(key.element, 'label') || '', 'noesc').trim() ||
          SOFTKEY_WORDS[key.type.toLowerCase()] || (/^vnd\./i.test(key.type) ? key.type.slice(4) : key.name);
      var button = create('button', 'wml-softkey', label);
      button.type = 'button';
      button.setAttribute('data-wml-type', key.type);
      button.setAttribute('data-wml-name', key.name);
      if (String(attribute(key.element, 'optional') || '').toLowerCase() === 'true') button.classList.add('wml-softkey-optional');
      button.addEventListener('click', guard(function () { performTask(key.task, false); }));
      screen.softkeys.appendChild(button);
    });
    screen.softkeys.hidden = !screen.softkeys.firstChild;
  }

  function eventElement(container, type) {
    var events = childElements(container, 'onevent');
    for (var i = 0; i < events.length; i++) {
      if (attribute(events[i], 'type') === type) return firstTask(events[i]);
    }
    return null;
  }

  // The task of an intrinsic event: the card's attribute or onevent, else the template's.
  function eventTask(card, type) {
    var sources = [card, deck.template];
    for (var i = 0; i < sources.length; i++) {
      if (!sources[i]) continue;
      var href = attribute(sources[i], type);
      if (href !== null) return {href: href};
      var task = eventElement(sources[i], type);
      if (task) return task;
    }
    return null;
  }

  // ---- timers ---------------------------------------------------------------------------

  // Stops the card's timer; its name variable keeps the time that was left, in tenths.
  function stopTimer() {
    if (!timer) return;
    clearTimeout(timer.handle);
    if (timer.name) setVar(timer.name, String(Math.max(0, Math.ceil((timer.endsAt - Date.now()) / 100))));
    timer = null;
  }

  function startTimer(card) {
    stopTimer();
    var element = card.getElementsByTagName('timer')[0];
    if (!element) return;
    var name = attribute(element, 'name') || '';
    name = VARIABLE_NAME.test(name) ? name : '';
    var text = name && hasVar(name) ? getVar(name) : substitute(attribute(element, 'value') || '', 'noesc');
    var tenths = /^\s*\d+\s*$/.test(text) ? Math.min(parseInt(text, 10), MAX_TIMER_TENTHS) : 0;
    // A timer of zero never starts.
    if (!(tenths > 0)) return;
    var started = {name: name, endsAt: Date.now() + tenths * 100, handle: 0};
    started.handle = setTimeout(guard(function () {
      if (timer !== started) return;
      timer = null;
      if (name) setVar(name, '0');
      var task = eventTask(card, 'ontimer');
      if (task) performTask(task, true);
    }), tenths * 100);
    timer = started;
  }

  // ---- cards ------------------------------------------------------------------------------

  function cardIndexFromHash(hash) {
    var id = hash ? decodeURIComponentSafe(hash.replace(/^#/, '')) : '';
    return id && id in deck.byId ? deck.byId[id] : null;
  }

  function decodeURIComponentSafe(text) {
    try {
      return decodeURIComponent(text);
    } catch (error) {
      return text;
    }
  }

  function renderCurrent() {
    var card = deck.cards[current];
    fields = [];
    accessKeys = Object.create(null);
    var content = document.createDocumentFragment();
    renderChildren(card, content, 0);
    screen.card.textContent = '';
    screen.card.appendChild(content);
    var title = substitute(attribute(card, 'title') || '', 'noesc');
    screen.title.textContent = title;
    screen.title.hidden = !title;
    if (title) document.title = title;
    screen.card.setAttribute('data-wml-card', attribute(card, 'id') || '');
    clearMessage();
    renderSoftkeys(card);
    startTimer(card);
  }

  // Shows card `index`, entered in `direction` ('forward' or 'backward'); `mode` says what
  // happens to the tab's history: 'push', 'replace', 'initial' (the entry the tab loaded, whose
  // address stays), or 'none' when the history moved by itself.
  function enterCard(index, direction, mode) {
    stopTimer();
    current = index;
    var card = deck.cards[index];
    var newContext = direction === 'forward' && String(attribute(card, 'newcontext') || '').toLowerCase() === 'true';
    if (newContext) clearVariables();
    recordEntry(mode);
    if (newContext && entry.depth !== 0) {
      // The card starts a new history: prev from here has nowhere to go.
      entry.depth = 0;
      recordEntry(mode === 'initial' ? 'initial' : 'replace');
    }
    storeSet(SHOWN_KEY, String(entry.seq));
    var task = eventTask(card, direction === 'forward' ? 'onenterforward' : 'onenterbackward');
    if (task) {
      if (eventChain >= MAX_EVENT_CHAIN) {
        renderCurrent();
        showMessage('This deck keeps moving between cards by itself; stopped here.');
        return;
      }
      eventChain++;
      try {
        // A refresh in the event sets its variables before the card shows.
        if (performTask(task, true, true) === 'left') return;
      } finally {
        eventChain--;
      }
    }
    renderCurrent();
  }

  function clearVariables() {
    variables = Object.create(null);
    saveVariables();
  }

  // ---- tasks ------------------------------------------------------------------------------

  function readPairs(task, tag) {
    return childElements(task, tag).map(function (element) {
      return [substitute(attribute(element, 'name') || '', 'noesc'), substitute(attribute(element, 'value') || '', 'noesc')];
    });
  }

  function applySetvars(pairs) {
    pairs.forEach(function (pair) { setVar(pair[0], pair[1]); });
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

  // Runs a task element, or {href} from an event attribute. Returns 'left' when another card
  // of this deck is now shown, 'away' when the tab navigates, 'stayed' otherwise.
  // `beforeRender` is set for enter events, whose refresh must not render the card twice.
  function performTask(task, automatic, beforeRender) {
    if (!(task && task.nodeType === 1)) return performGo({href: substitute(task.href, 'escape'), method: 'get', postfields: [], setvars: []});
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
    stopTimer();
    history.back();
    return 'away';
  }

  function scriptCall(target) {
    if (!/\.wmls$/i.test(target.pathname)) return null;
    var call = /^([A-Za-z_][A-Za-z0-9_]*)\s*\(([\s\S]*)\)\s*$/.exec(decodeURIComponentSafe(target.hash.slice(1)));
    return call ? {unit: withoutHash(target.href), name: call[1], argumentText: call[2]} : null;
  }

  function performGo(go) {
    if (!go.href) return 'stayed';
    if (!followable(go.href)) {
      refuse(go.href);
      return 'stayed';
    }
    var target = resolve(go.href);
    if (!target) {
      showMessage('This address is not valid.');
      return 'stayed';
    }
    if (!inputsFit()) return 'stayed';
    var call = scriptCall(target);
    if (call) {
      applySetvars(go.setvars);
      if (!scriptEngine) {
        showMessage('This deck calls the script function ' + call.name + ', which cannot run here.');
        return 'stayed';
      }
      scriptEngine.run(call.unit, call.name, call.argumentText, api);
      return 'stayed';
    }
    if (withoutHash(target.href) === deckUrl && go.method === 'get' && !go.postfields.length && target.hash) {
      var index = cardIndexFromHash(target.hash);
      if (index === null) {
        showMessage('This deck has no card named ' + decodeURIComponentSafe(target.hash.slice(1)) + '.');
        return 'stayed';
      }
      applySetvars(go.setvars);
      enterCard(index, 'forward', index === current ? 'replace' : 'push');
      return 'left';
    }
    applySetvars(go.setvars);
    stopTimer();
    leaveForNextDeck(target);
    navigate(target, go);
    return 'away';
  }

  // What the next deck of this tab needs to know: how deep it stands in the context, and which
  // deck sent it there (for its access check).
  function leaveForNextDeck(target) {
    storeSet(NEXT_KEY, JSON.stringify({target: withoutHash(target.href), depth: entry.depth + 1, referrer: deckUrl, at: Date.now()}));
  }

  function setReferrerPolicy(sendReferer) {
    if (!sendReferer) return;
    var meta = document.querySelector('meta[name="referrer"]') || create('meta');
    meta.setAttribute('name', 'referrer');
    meta.setAttribute('content', 'unsafe-url');
    if (!meta.parentNode) document.head.appendChild(meta);
  }

  function encodePairs(pairs) {
    return pairs.map(function (pair) {
      return encodeURIComponent(pair[0]) + '=' + encodeURIComponent(pair[1]);
    }).join('&');
  }

  // The pairs of a query, or null when a form could not carry them unchanged.
  function queryPairs(query) {
    var pairs = [];
    var utf8 = /^utf-?8$/i.test(document.characterSet || '');
    var parts = query ? query.split('&') : [];
    for (var i = 0; i < parts.length; i++) {
      if (parts[i] === '') continue;
      var equals = parts[i].indexOf('=');
      if (equals < 0) return null;
      try {
        var name = decodeURIComponent(parts[i].slice(0, equals).replace(/\+/g, ' '));
        var value = decodeURIComponent(parts[i].slice(equals + 1).replace(/\+/g, ' '));
      } catch (error) {
        return null;
      }
      if (!utf8 && /[^\x00-\x7f]/.test(name + value)) return null;
      pairs.push([name, value]);
    }
    return pairs;
  }

  // A go to another deck is an ordinary navigation of the tab. Fields go through a form, so
  // the browser encodes them in the page's (or accept-charset's) character set.
  function navigate(target, go) {
    setReferrerPolicy(go.sendReferer);
    if (go.method === 'get' && !go.postfields.length) {
      location.assign(target.href);
      return;
    }
    var action = new URL(target.href);
    var pairs = go.postfields;
    if (go.method === 'get') {
      var kept = queryPairs(action.search.slice(1));
      if (kept === null) {
        var hash = action.hash;
        action.hash = '';
        location.assign(action.href + (action.search ? '&' : '?') + encodePairs(pairs) + hash);
        return;
      }
      action.search = '';
      pairs = kept.concat(pairs);
    }
    var form = create('form');
    form.method = go.method;
    form.action = action.href;
    if (go.acceptCharset) form.acceptCharset = go.acceptCharset;
    if (go.method === 'post' && /multipart\/form-data/i.test(go.enctype || '')) form.enctype = 'multipart/form-data';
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
    var domain = String(attribute(access, 'domain') || location.hostname).toLowerCase().replace(/^\.+|\.+$/g, '');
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
    screen.title.textContent = 'Access denied';
    screen.title.hidden = false;
    document.title = 'Access denied';
    screen.card.textContent = '';
    screen.card.appendChild(create('p', 'wml-p wml-denied', 'This deck does not accept visits from ' + from + '.'));
    var back = create('button', 'wml-softkey', SOFTKEY_WORDS.prev);
    back.type = 'button';
    back.addEventListener('click', guard(function () { history.back(); }));
    screen.softkeys.textContent = '';
    screen.softkeys.appendChild(back);
  }

  // ---- in-page dialogs ------------------------------------------------------------------------

  function dialog(text, withField, initial, okLabel, cancelLabel, done) {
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
    [[okLabel || 'OK', true], [cancelLabel, false]].forEach(function (choice) {
      if (!choice[0]) return;
      var button = create('button', 'wml-softkey', String(choice[0]));
      button.type = 'button';
      button.addEventListener('click', guard(function () { answer(choice[1]); }));
      buttons.appendChild(button);
    });
    box.appendChild(buttons);
    layer.appendChild(box);
    screen.root.appendChild(layer);
    if (field) field.focus();
  }

  // ---- the interface ------------------------------------------------------------------------

  var api = {
    getVar: function (name) { return getVar(name); },
    setVar: function (name, value) { return setVar(name, value); },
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
    prev: function () { return performPrev([]); },
    refresh: function () { renderCurrent(); },
    newContext: function () {
      clearVariables();
      entry.depth = 0;
      changeHistory(false, null);
    },
    getCurrentCard: function () { return attribute(deck.cards[current], 'id') || ''; },
    alert: function (text, done) {
      dialog(text, false, null, 'OK', null, function () { if (done) done(); });
    },
    confirm: function (text, ok, cancel, done) {
      dialog(text, false, null, ok || 'OK', cancel || 'Cancel', function (answer) { if (done) done(answer); });
    },
    prompt: function (text, initial, done) {
      dialog(text, true, initial, 'OK', 'Cancel', function (answer, value) { if (done) done(answer ? value : null); });
    },
    registerScriptEngine: function (engine) { scriptEngine = engine && typeof engine.run === 'function' ? engine : null; },
    renderMs: 0
  };

  // ---- start ----------------------------------------------------------------------------------

  function onPopState(event) {
    var state = event.state;
    var shown = parseInt(storeGet(SHOWN_KEY), 10) || 0;
    if (state && state.lanyouWml && state.deck === deckUrl && state.index >= 0 && deck.cards[state.index]) {
      entry = {seq: state.seq, depth: state.depth};
      enterCard(state.index, state.seq < shown ? 'backward' : 'forward', 'none');
      return;
    }
    // A fragment typed by hand names a card of this deck.
    var index = cardIndexFromHash(location.hash);
    if (index !== null) enterCard(index, 'forward', 'replace');
  }

  function onKeyDown(event) {
    if (event.altKey || event.ctrlKey || event.metaKey || event.defaultPrevented) return;
    var target = event.target;
    if (target && /^(input|select|textarea)$/i.test(target.tagName || '')) return;
    var action = accessKeys[event.key];
    if (!action) return;
    event.preventDefault();
    action();
  }

  // Where this entry stands: as recorded when the tab comes back to it, or as the deck that
  // sent the tab here left it.
  function startEntry() {
    var state = history.state;
    if (state && state.lanyouWml && state.deck === deckUrl && state.index >= 0 && deck.cards[state.index]) {
      entry = {seq: state.seq, depth: state.depth};
      referrer = state.referrer || '';
      var shown = parseInt(storeGet(SHOWN_KEY), 10) || 0;
      return {index: state.index, direction: state.seq < shown ? 'backward' : 'forward'};
    }
    var next = storeJson(NEXT_KEY);
    storeSet(NEXT_KEY, null);
    var fresh = next && (next.target === deckUrl || Date.now() - next.at < 30000);
    entry = {seq: nextSequence(), depth: fresh ? Math.max(0, next.depth | 0) : 0};
    referrer = fresh ? String(next.referrer || '') : document.referrer;
    var index = cardIndexFromHash(location.hash);
    return {index: index === null ? 0 : index, direction: 'forward'};
  }

  function now() {
    return window.performance ? performance.now() : Date.now();
  }

  // Cancels what the converted page scheduled for itself. Its meta refresh was scheduled the
  // moment the parser met it, and the engine keeps one scheduled navigation per frame: a newer
  // location change replaces a pending refresh. A location change to an empty script address is
  // such a navigation that, when it runs, leaves the document as it is. (Stopping the load or
  // reopening the document does not reliably cancel the refresh in WebKitGTK 2.4x and later;
  // the runtime tests prove this one does.)
  function silenceConvertedPage() {
    location.href = 'javascript:void 0';
  }

  function start(elapsed) {
    var started = now();
    var body = null;
    var original = null;
    try {
      silenceConvertedPage();
      body = document.body;
      loadVariables();
      var first = startEntry();
      screen = buildScreen();
      original = document.createDocumentFragment();
      while (body.firstChild) original.appendChild(body.firstChild);
      body.classList.add('wml-runtime');
      body.appendChild(screen.root);
      window.lanyouWml = api;
      if (!accessAllowed(referrer)) {
        showDenied(referrer);
      } else {
        current = first.index;
        enterCard(first.index, first.direction, 'initial');
      }
      window.addEventListener('popstate', guard(onPopState));
      document.addEventListener('keydown', guard(onKeyDown));
      window.addEventListener('pagehide', guard(stopTimer));
      // A page the engine kept in its back-forward cache is entered again as a phone would.
      window.addEventListener('pageshow', guard(function (event) {
        if (!event.persisted || current < 0) return;
        // Another deck may have changed the context meanwhile.
        loadVariables();
        enterCard(current, 'backward', 'none');
      }));
      api.renderMs = elapsed + now() - started;
    } catch (error) {
      logError(String(error && error.message || error));
      if (original && body) {
        if (screen && screen.root.parentNode) screen.root.parentNode.removeChild(screen.root);
        body.classList.remove('wml-runtime');
        body.appendChild(original);
      }
      if (window.lanyouWml === api) delete window.lanyouWml;
    }
  }

  // Reads the deck at once, and takes the page over once the parser has finished with it (the
  // document cannot be reopened while it still parses).
  function boot() {
    var element = document.getElementById(DECK_ELEMENT_ID);
    if (!element) return;
    var started = now();
    try {
      deck = decodeDeck(element);
    } catch (error) {
      logError(String(error && error.message || error));
      return;
    }
    var elapsed = now() - started;
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', function () { start(elapsed); });
    } else {
      start(elapsed);
    }
  }

  boot();
})();
