// The deck as the runtime reads it: a light tree of plain objects made from the deck's XML text
// in one scan, without a DOM document. Start with readDeckTree.
//
// The filter writes the deck as well-formed XML of a plain shape (recovery's own output, or a
// deck that was well-formed as it came): elements, attributes in quotes, text and character
// references. readDeckTree reads exactly that shape and answers null for anything else (a
// comment, a CDATA section, a DOCTYPE, a prefixed name, an unknown entity, broken markup), and
// the caller then has the engine's XML parser read the text instead. Walking the tree the page's
// parser would make costs a call into the engine at every step; walking this one costs none.
//
// The nodes answer what the runtime asks of a deck node, as a DOM node would: nodeType (1 for an
// element, 3 for text), localName, firstChild, nextSibling, getAttribute(name),
// getElementsByTagName(name) (an array, in document order), textContent, and data for text.

function DeckElement(name, attributes) {
  this.localName = name;
  this.attributes = attributes; // [name, value, name, value, ...]
  this.firstChild = null;
  this.nextSibling = null;
}
DeckElement.prototype.nodeType = 1;

DeckElement.prototype.getAttribute = function (name) {
  var list = this.attributes;
  for (var i = 0; i < list.length; i += 2) {
    if (list[i] === name) return list[i + 1];
  }
  return null;
};

DeckElement.prototype.getElementsByTagName = function (name) {
  var found = [];
  collectElements(this, name, found);
  return found;
};

Object.defineProperty(DeckElement.prototype, 'textContent', {
  get: function () {
    var text = '';
    for (var child = this.firstChild; child; child = child.nextSibling) {
      text += child.nodeType === 1 ? child.textContent : child.data;
    }
    return text;
  }
});

function collectElements(node, name, found) {
  for (var child = node.firstChild; child; child = child.nextSibling) {
    if (child.nodeType !== 1) continue;
    if (child.localName === name) found.push(child);
    collectElements(child, name, found);
  }
}

function DeckText(data) {
  this.data = data;
  this.nextSibling = null;
}
DeckText.prototype.nodeType = 3;
DeckText.prototype.firstChild = null;

// Characters XML does not allow in a document.
var NOT_IN_XML = /[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]/;
var CHARACTER_REFERENCE = /&(?:(amp|lt|gt|quot|apos)|#([0-9]+)|#x([0-9A-Fa-f]+));|&/g;
var NAMED_CHARACTERS = {amp: '&', lt: '<', gt: '>', quot: '"', apos: "'"};

// The text with its references resolved; null when it holds one XML would refuse.
function resolveReferences(text) {
  if (text.indexOf('&') < 0) return text;
  var refused = false;
  var resolved = text.replace(CHARACTER_REFERENCE, function (whole, name, decimal, hex) {
    if (name) return NAMED_CHARACTERS[name];
    var code = decimal ? parseInt(decimal, 10) : hex ? parseInt(hex, 16) : -1;
    if (
      !(code === 0x9 || code === 0xa || code === 0xd || (code >= 0x20 && code <= 0xd7ff)) &&
      !(code >= 0xe000 && code <= 0xfffd) &&
      !(code >= 0x10000 && code <= 0x10ffff)
    ) {
      refused = true;
      return '';
    }
    return String.fromCodePoint(code);
  });
  return refused ? null : resolved;
}

// The attributes of every element that has none: one list, which nothing changes.
var NO_ATTRIBUTES = [];

// The pieces of a tag, each read where the last one ended: a name, one attribute with the white
// space before it, and the end of a start tag ("/>" for an empty element).
var TAG_NAME = /[A-Za-z_][A-Za-z0-9_.\-]*/y;
var TAG_ATTRIBUTE =
  /[ \t\r\n]+([A-Za-z_][A-Za-z0-9_.\-]*)[ \t\r\n]*=[ \t\r\n]*(?:"([^"<]*)"|'([^'<]*)')/y;
var TAG_END = /[ \t\r\n]*(\/?)>/y;
var BLANK = /^[ \t\r\n]*$/;

// The deck's root element, read from its XML text, or null when the text is not of the plain
// shape described above (or not well-formed). One pass: text runs are found by the engine's own
// search for "<", tags are read a character at a time.
export function readDeckTree(text) {
  if (NOT_IN_XML.test(text)) return null;
  var length = text.length;
  var root = null;
  var top = null;
  var open = [];
  // The last child of each open element, where its next child goes.
  var last = [];
  var at = 0;
  var match;
  while (at < length) {
    var tag = text.indexOf('<', at);
    if (tag < 0) tag = length;
    if (tag > at) {
      var run = text.slice(at, tag);
      if (top) {
        if (run.indexOf(']]>') >= 0) return null;
        if (run.indexOf('\r') >= 0) run = run.replace(/\r\n?/g, '\n');
        var data = resolveReferences(run);
        if (data === null) return null;
        var node = new DeckText(data);
        if (last[last.length - 1]) last[last.length - 1].nextSibling = node;
        else top.firstChild = node;
        last[last.length - 1] = node;
      } else if (!BLANK.test(run)) {
        return null;
      }
      if (tag === length) break;
    }
    var closing = text.charCodeAt(tag + 1) === 47;
    TAG_NAME.lastIndex = closing ? tag + 2 : tag + 1;
    if (!(match = TAG_NAME.exec(text))) return null;
    var name = match[0];
    TAG_END.lastIndex = TAG_NAME.lastIndex;
    if (closing) {
      match = TAG_END.exec(text);
      if (!match || match[1] || !top || top.localName !== name) return null;
      at = TAG_END.lastIndex;
      open.pop();
      last.pop();
      top = open.length ? open[open.length - 1] : null;
      continue;
    }
    if (!top && root) return null;
    var attributes = NO_ATTRIBUTES;
    TAG_ATTRIBUTE.lastIndex = TAG_NAME.lastIndex;
    while ((match = TAG_ATTRIBUTE.exec(text))) {
      for (var i = 0; i < attributes.length; i += 2) {
        if (attributes[i] === match[1]) return null;
      }
      var raw = match[2] !== undefined ? match[2] : match[3];
      // XML reads each white space character of a value as a space.
      if (/[\t\n\r]/.test(raw)) raw = raw.replace(/\r\n|[\t\n\r]/g, ' ');
      var value = resolveReferences(raw);
      if (value === null) return null;
      if (attributes === NO_ATTRIBUTES) attributes = [];
      attributes.push(match[1], value);
      TAG_END.lastIndex = TAG_ATTRIBUTE.lastIndex;
    }
    if (!(match = TAG_END.exec(text))) return null;
    at = TAG_END.lastIndex;
    var element = new DeckElement(name, attributes);
    if (top) {
      if (last[last.length - 1]) last[last.length - 1].nextSibling = element;
      else top.firstChild = element;
      last[last.length - 1] = element;
    } else {
      root = element;
    }
    if (!match[1]) {
      open.push(element);
      last.push(null);
      top = element;
    }
  }
  return root && !top ? root : null;
}
