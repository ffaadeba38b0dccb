// The format attribute of an input: the mask as a list of positions, and whether a value fits it.

var FORMAT_CLASSES = {
  A: function (c) {
    return !/[0-9]/.test(c) && c === c.toUpperCase();
  },
  a: function (c) {
    return !/[0-9]/.test(c) && c === c.toLowerCase();
  },
  N: function (c) {
    return /[0-9]/.test(c);
  },
  n: function (c) {
    return !/\p{L}/u.test(c);
  },
  X: function (c) {
    return c === c.toUpperCase();
  },
  x: function (c) {
    return c === c.toLowerCase();
  },
  M: function () {
    return true;
  },
  m: function () {
    return true;
  }
};

// A format mask as a list of fixed positions plus an optional tail ("*f" or "nf"), or null
// when the mask is absent or malformed (a malformed mask is ignored, as phones did).
export function parseFormat(text) {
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

export function fitsFormat(format, value) {
  var chars = Array.from(value);
  if (chars.length < format.items.length) return false;
  for (var i = 0; i < format.items.length; i++) {
    var item = format.items[i];
    if (
      item.literal !== undefined ? chars[i] !== item.literal : !FORMAT_CLASSES[item.kind](chars[i])
    )
      return false;
  }
  var rest = chars.slice(format.items.length);
  if (!format.tail) return rest.length === 0;
  return rest.length <= format.tail.max && rest.every(FORMAT_CLASSES[format.tail.kind]);
}
