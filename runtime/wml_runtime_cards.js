// The WML runtime, continued: how a card becomes page content (text, links, fields, choices),
// its softkeys and events, its timer, and entering a card. Start with enterCard.

import {followable, resolve, schemeOf} from './wml_addresses.js';
import {fitsFormat, parseFormat} from './wml_formats.js';
import {
  ALIGN_CLASSES,
  COLUMN_ALIGN,
  HIDDEN_TAGS,
  MAX_NESTING,
  MAX_OPTIONS,
  MAX_TIMER_TENTHS,
  SHOWN_KEY,
  SIMPLE_TAGS,
  SOFTKEY_WORDS,
  TEXTS,
  USER_PACED_TIMER_MS,
  VARIABLE_NAME,
  accessKeys,
  attribute,
  cardLimits,
  childElements,
  clearMessage,
  create,
  current,
  deck,
  entry,
  fieldFault,
  fields,
  firstTask,
  getVar,
  guard,
  hasVar,
  newCardLimits,
  paragraphWraps,
  recordEntry,
  refuse,
  saveVariables,
  screen,
  setAccessKeys,
  setCardLimits,
  setCurrent,
  setFields,
  setParagraphWraps,
  setTimer,
  setVar,
  setVariables,
  showMessage,
  storeSet,
  substitute,
  tagOf,
  timer,
  valueFits
} from './wml_runtime.js';
import {FEW_OPTIONS, collapseSelect} from './wml_runtime_select.js';
import {performGo, performTask, setUserPaced, stopMoving} from './wml_runtime_tasks.js';

// ---- rendering card content -------------------------------------------------------------

// The line that says a bound cut the card short: once a card, where the first cut fell.
function showCutLine(parent) {
  if (!cardLimits.cut || cardLimits.lineShown) return;
  cardLimits.lineShown = true;
  parent.appendChild(create('span', 'wml-cut', TEXTS.cut));
}

// Takes one element from the card's allowance; false once it is spent, and then the card
// says so and shows nothing more.
function spendElement(parent) {
  if (cardLimits.elements > 0) {
    cardLimits.elements--;
    return true;
  }
  cardLimits.cut = cardLimits.full = true;
  showCutLine(parent);
  return false;
}

function renderChildren(node, parent, depth) {
  for (var child = node.firstChild; child && !cardLimits.full; child = child.nextSibling) {
    if (child.nodeType === 3 || child.nodeType === 4) {
      parent.append(substitute(child.data, 'noesc'));
      showCutLine(parent);
    } else if (child.nodeType === 1) {
      renderElement(child, parent, depth + 1);
    }
  }
}

function renderElement(element, parent, depth) {
  var tag = tagOf(element);
  if (HIDDEN_TAGS[tag] || !spendElement(parent)) return;
  if (depth > MAX_NESTING) {
    parent.append(substitute(element.textContent, 'noesc'));
    return;
  }
  var made;
  if (SIMPLE_TAGS[tag]) {
    made = create(SIMPLE_TAGS[tag]);
  } else if (tag === 'big') {
    made = create('span', 'wml-big');
  } else if (tag === 'p') {
    // The classes are written as one attribute: a class list of its own costs the engine more.
    var align = ALIGN_CLASSES[String(attribute(element, 'align') || '').toLowerCase()];
    // A paragraph without a mode keeps the mode of the one before it in the card.
    var mode = attribute(element, 'mode');
    if (mode !== null) setParagraphWraps(String(mode).toLowerCase() !== 'nowrap');
    var nowrap = !paragraphWraps;
    made = create('p', 'wml-p' + (align ? ' ' + align : '') + (nowrap ? ' wml-nowrap' : ''));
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
  showAltOnError(image, altText);
  image.src = source;
  return image;
}

// An image that cannot be shown gives way to its alternative text.
export function showAltOnError(image, altText) {
  image.addEventListener(
    'error',
    guard(function () {
      if (image.parentNode) image.parentNode.replaceChild(altText, image);
    })
  );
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
      own.forEach(function (cell) {
        renderChildren(cell, td, depth + 1);
      });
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
  // A telephone function is a live link: following it asks the user first (performWtai).
  if (!raw || (!followable(raw) && schemeOf(raw) !== 'wtai')) {
    link.className = 'wml-link wml-dead-link';
    if (raw)
      link.addEventListener(
        'click',
        guard(function () {
          refuse(raw);
        })
      );
    return link;
  }
  var target = resolve(raw);
  if (target) link.href = target.href;
  var follow = function () {
    followLink(element);
  };
  link.addEventListener(
    'click',
    guard(function (event) {
      event.preventDefault();
      follow();
    })
  );
  addAccessKey(link, attribute(element, 'accesskey'), follow);
  return link;
}

// Follows a link of the deck. The address is read again when the link is followed: a field of
// the card may have changed a variable it names since the card was shown.
export function followLink(element) {
  performGo({
    href: substitute(attribute(element, 'href') || '', 'escape'),
    method: 'get',
    postfields: [],
    setvars: []
  });
}

function makeAnchor(element, depth) {
  var link = create('a', 'wml-link wml-anchor');
  renderChildren(element, link, depth);
  var task = firstTask(element);
  var title = attribute(element, 'title');
  if (title) link.title = substitute(title, 'noesc');
  if (!link.textContent.trim() && !link.querySelector('img')) {
    link.textContent =
      substitute(title, 'noesc') || (tagOf(task) === 'prev' ? SOFTKEY_WORDS.prev : TEXTS.link);
  }
  if (!task) return link;
  link.href = '#';
  if (tagOf(task) === 'go') {
    var target = resolve(substitute(attribute(task, 'href') || '', 'escape'));
    if (target && followable(target.href)) link.href = target.href;
  }
  var run = function () {
    performTask(task);
  };
  link.addEventListener(
    'click',
    guard(function (event) {
      event.preventDefault();
      run();
    })
  );
  addAccessKey(link, attribute(element, 'accesskey'), run);
  return link;
}

function makeInput(element) {
  var input = create('input', 'wml-input');
  input.type =
    String(attribute(element, 'type') || '').toLowerCase() === 'password' ? 'password' : 'text';
  var maxLength = parseInt(attribute(element, 'maxlength'), 10);
  if (maxLength > 0) input.maxLength = maxLength;
  var size = parseInt(attribute(element, 'size'), 10);
  if (size > 0) input.size = size;
  var tabIndex = parseInt(attribute(element, 'tabindex'), 10);
  if (tabIndex >= 0) input.tabIndex = tabIndex;
  var title = substitute(attribute(element, 'title') || '', 'noesc');
  if (title) {
    input.title = title;
    input.placeholder = title;
  }
  setUpField(input, {
    name: attribute(element, 'name') || '',
    format: attribute(element, 'format'),
    emptyok: attribute(element, 'emptyok'),
    title: title,
    value: substitute(attribute(element, 'value') || '', 'noesc'),
    accesskey: attribute(element, 'accesskey')
  });
  return input;
}

// Makes `input` the card's field for an input element of the deck, given as its name, format,
// emptyok and access key as written, its title and value with their references replaced: its
// value, the variable it sets, its format as an attribute, and its access key.
export function setUpField(input, wml) {
  var field = {
    name: VARIABLE_NAME.test(wml.name) ? wml.name : '',
    format: parseFormat(wml.format),
    emptyok: String(wml.emptyok || '').toLowerCase(),
    title: wml.title
  };
  // The variable's value wins over the value attribute, unless it does not fit the format.
  var fallback = wml.value;
  var initial = field.name && hasVar(field.name) ? getVar(field.name) : fallback;
  if (initial !== '' && field.format && !fitsFormat(field.format, initial)) {
    initial = field.format && fitsFormat(field.format, fallback) ? fallback : '';
  }
  if (field.format) input.setAttribute('data-wml-format', wml.format);
  input.value = initial;
  if (field.name) setVar(field.name, initial);
  input.addEventListener(
    'input',
    guard(function () {
      if (field.name) setVar(field.name, input.value);
      input.classList.remove('wml-invalid');
    })
  );
  addAccessKey(input, wml.accesskey, function () {
    input.focus();
  });
  field.element = input;
  fields.push(field);
}

// Checks every input of the card before a task leaves it; the first value that does not fit
// stops the task with a visible message.
export function inputsFit() {
  for (var i = 0; i < fields.length; i++) {
    var field = fields[i];
    if (!valueFits(field, field.element.value)) {
      field.element.classList.add('wml-invalid');
      showMessage(
        TEXTS.fieldMessage(field.title || field.name, fieldFault(field, field.element.value))
      );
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
// The controls get their group's name only once the card is in the page (nameChoiceGroups):
// the engine looks through the whole detached tree for a named radio button's group each time
// one is added to it, which takes time in the square of the options.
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
  var controls = [];

  // Adds the options below `container`; false once the select or the card can show no more.
  function addOptions(container, parent, level) {
    for (var child = container.firstChild; child; child = child.nextSibling) {
      var tag = tagOf(child);
      if (tag !== 'option' && !(tag === 'optgroup' && level < MAX_NESTING)) continue;
      if (options.length >= MAX_OPTIONS) {
        cardLimits.cut = true;
        showCutLine(parent);
        return false;
      }
      if (!spendElement(parent)) return false;
      if (tag === 'optgroup') {
        var optgroup = create('div', 'wml-optgroup');
        var caption = attribute(child, 'title');
        if (caption)
          optgroup.appendChild(create('div', 'wml-optgroup-title', substitute(caption, 'noesc')));
        var more = addOptions(child, optgroup, level + 1);
        parent.appendChild(optgroup);
        if (!more) return false;
      } else {
        addOption(child, parent, level);
      }
    }
    return true;
  }

  function addOption(child, parent, level) {
    var row = create('label', 'wml-option');
    var control = create('input');
    control.type = multiple ? 'checkbox' : 'radio';
    controls.push(control);
    row.appendChild(control);
    var text = create('span', 'wml-option-text');
    renderChildren(child, text, depth + level);
    if (!text.textContent && attribute(child, 'title'))
      text.textContent = substitute(attribute(child, 'title'), 'noesc');
    row.appendChild(text);
    var option = {
      element: child,
      control: control,
      value: substitute(attribute(child, 'value') || '', 'noesc')
    };
    options.push(option);
    control.addEventListener(
      'click',
      guard(function () {
        picked(option);
      })
    );
    parent.appendChild(row);
  }
  addOptions(element, box, 1);
  cardLimits.groups.push({name: group, controls: controls});

  function indicesFrom(text) {
    var chosen = [];
    var seen = new Set();
    String(text)
      .split(';')
      .forEach(function (part) {
        var index = parseInt(part, 10);
        if (/^\s*\d+\s*$/.test(part) && index >= 1 && index <= options.length && !seen.has(index)) {
          seen.add(index);
          chosen.push(index - 1);
        }
      });
    return chosen.length ? (multiple ? chosen : chosen.slice(0, 1)) : null;
  }

  function indicesOfValues(text) {
    var values = new Set(multiple ? String(text).split(';') : [String(text)]);
    var chosen = [];
    options.forEach(function (option, index) {
      if (values.has(option.value) && (multiple || !chosen.length)) chosen.push(index);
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
      performTask({href: onpick});
      return;
    }
    var event = eventElement(option.element, 'onpick');
    if (event) performTask(event);
  }

  // The initial choice: the index variable, the ivalue attribute, the value variable, the
  // value attribute, and otherwise the first option (none for a multiple select).
  var chosen =
    (iname && hasVar(iname) ? indicesFrom(getVar(iname)) : null) ||
    (attribute(element, 'ivalue') !== null
      ? indicesFrom(substitute(attribute(element, 'ivalue'), 'noesc'))
      : null) ||
    (name && hasVar(name) ? indicesOfValues(getVar(name)) : null) ||
    (attribute(element, 'value') !== null
      ? indicesOfValues(substitute(attribute(element, 'value'), 'noesc'))
      : null) ||
    (multiple || !options.length ? [] : [0]);
  chosen.forEach(function (index) {
    options[index].control.checked = true;
  });
  storeChoice();
  return options.length > FEW_OPTIONS ? collapseSelect(box, options, multiple) : box;
}

// ---- softkeys and events ----------------------------------------------------------------

function doElements(container, deep) {
  if (!container) return [];
  if (!deep) return childElements(container, 'do');
  return Array.prototype.slice.call(container.getElementsByTagName('do'));
}

// Every softkey of the card in document order, several of one name included (a phone listed
// them all in its options menu), then the template's whose name the card does not use; a
// card's softkey whose task is noop hides the template's of its name.
export function softkeysOf(card) {
  var keys = [];
  var cardNames = Object.create(null);
  function keyOf(element) {
    var type = attribute(element, 'type') || 'unknown';
    return {
      element: element,
      type: type,
      name: attribute(element, 'name') || type,
      task: firstTask(element)
    };
  }
  function add(key) {
    if (key.task && tagOf(key.task) !== 'noop') keys.push(key);
  }
  doElements(card, true)
    .map(keyOf)
    .forEach(function (key) {
      cardNames[key.name] = true;
      add(key);
    });
  doElements(deck.template, false)
    .map(keyOf)
    .forEach(function (key) {
      if (!(key.name in cardNames)) add(key);
    });
  return keys;
}

function renderSoftkeys(card) {
  screen.softkeys.textContent = '';
  softkeysOf(card).forEach(function (key) {
    var label =
      substitute(attribute(key.element, 'label') || '', 'noesc').trim() ||
      SOFTKEY_WORDS[key.type.toLowerCase()] ||
      (/^vnd\./i.test(key.type) ? key.type.slice(4) : key.name);
    var optional = String(attribute(key.element, 'optional') || '').toLowerCase() === 'true';
    var button = create(
      'button',
      optional ? 'wml-softkey wml-softkey-optional' : 'wml-softkey',
      label
    );
    button.type = 'button';
    button.setAttribute('data-wml-type', key.type);
    button.setAttribute('data-wml-name', key.name);
    button.addEventListener(
      'click',
      guard(function () {
        performTask(key.task);
      })
    );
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
export function stopTimer() {
  if (!timer) return;
  clearTimeout(timer.handle);
  if (timer.name) setVar(timer.name, String(Math.max(0, Math.ceil(timerLeftMs(timer) / 100))));
  setTimer(null);
}

export function timerLeftMs(running) {
  return running.paused ? running.leftMs : Math.max(0, running.endsAt - Date.now());
}

export function startTimer(card) {
  stopTimer();
  var element = card.getElementsByTagName('timer')[0];
  if (!element) return;
  var name = attribute(element, 'name') || '';
  name = VARIABLE_NAME.test(name) ? name : '';
  var text =
    name && hasVar(name) ? getVar(name) : substitute(attribute(element, 'value') || '', 'noesc');
  var tenths = /^\s*\d+\s*$/.test(text) ? Math.min(parseInt(text, 10), MAX_TIMER_TENTHS) : 0;
  // A timer of zero never starts.
  if (!(tenths > 0)) return;
  var started = {
    card: card,
    name: name,
    tenths: tenths,
    endsAt: 0,
    handle: 0,
    paused: false,
    leftMs: 0
  };
  setTimer(started);
  armTimer(started, tenths * 100);
}

function armTimer(started, ms) {
  started.paused = false;
  started.endsAt = Date.now() + ms;
  started.handle = setTimeout(
    guard(function () {
      expireTimer(started);
    }),
    ms
  );
}

function expireTimer(started) {
  if (timer !== started) return;
  clearTimeout(started.handle);
  setTimer(null);
  if (started.name) setVar(started.name, '0');
  var task = eventTask(started.card, 'ontimer');
  // A timer long enough for the user to act on its card moves at the user's pace.
  if (started.tenths * 100 >= USER_PACED_TIMER_MS) setUserPaced(true);
  if (task) performTask(task);
}

// The deck inspector's hold on the card's timer: pause keeps the time left, resume counts it
// down again, fire expires it now. Each answers whether there was a timer to act on.
export function controlTimer(action) {
  if (!timer) return false;
  if (action === 'pause' && !timer.paused) {
    clearTimeout(timer.handle);
    timer.leftMs = timerLeftMs(timer);
    timer.paused = true;
  } else if (action === 'resume' && timer.paused) {
    armTimer(timer, timer.leftMs);
  } else if (action === 'fire') {
    expireTimer(timer);
  } else {
    return false;
  }
  return true;
}

// ---- cards ------------------------------------------------------------------------------

export function cardIndexFromHash(hash) {
  var id = hash ? decodeURIComponentSafe(hash.replace(/^#/, '')) : '';
  return id && id in deck.byId ? deck.byId[id] : null;
}

export function decodeURIComponentSafe(text) {
  try {
    return decodeURIComponent(text);
  } catch (error) {
    return text;
  }
}

// Gives each select's controls their group's name, now that they are in the page.
function nameChoiceGroups(groups) {
  groups.forEach(function (group) {
    group.controls.forEach(function (control) {
      control.name = group.name;
    });
  });
}

export function renderCurrent() {
  var card = deck.cards[current];
  setParagraphWraps(true);
  setFields([]);
  setAccessKeys(Object.create(null));
  setCardLimits(newCardLimits());
  try {
    var content = document.createDocumentFragment();
    renderChildren(card, content, 0);
    screen.card.textContent = '';
    screen.card.appendChild(content);
    nameChoiceGroups(cardLimits.groups);
    var title = substitute(attribute(card, 'title') || '', 'noesc');
    screen.title.textContent = title;
    screen.title.hidden = !title;
    if (title) document.title = title;
    screen.card.setAttribute('data-wml-card', attribute(card, 'id') || '');
    clearMessage();
    renderSoftkeys(card);
    // A cut outside the content (an attribute, the title, a softkey) is told at its end.
    showCutLine(screen.card);
  } finally {
    setCardLimits(null);
  }
  startTimer(card);
}

// Shows card `index`, entered in `direction` ('forward' or 'backward'); `mode` says what
// happens to the tab's history: 'push', 'replace', 'initial' (the entry the tab loaded, whose
// address stays), or 'none' when the history moved by itself.
export function enterCard(index, direction, mode) {
  stopTimer();
  setCurrent(index);
  var card = deck.cards[index];
  var newContext =
    direction === 'forward' && String(attribute(card, 'newcontext') || '').toLowerCase() === 'true';
  if (newContext) clearVariables();
  recordEntry(mode);
  if (newContext && entry.depth !== 0) {
    // The card starts a new history: prev from here has nowhere to go.
    entry.depth = 0;
    recordEntry(mode === 'initial' ? 'initial' : 'replace');
  }
  storeSet(SHOWN_KEY, String(entry.seq));
  var task = eventTask(card, direction === 'forward' ? 'onenterforward' : 'onenterbackward');
  // A refresh in the event sets its variables before the card shows.
  var outcome = task ? performTask(task, true) : 'stayed';
  if (outcome === 'left') return;
  renderCurrent();
  // Drawing the card cleared the message that said why the event's move did not happen.
  if (outcome === 'stopped') stopMoving();
}

export function clearVariables() {
  setVariables(Object.create(null));
  saveVariables();
}
