// The WMLScript lexer: turns source text into tokens for the compiler and for the argument lists
// of calls from WML. Start at scan.

import { WmlsError, make_float } from './values.js';
import { MAX_LITERAL_BYTES, MAX_LITERAL_KIB } from './bytecode.js';
import { TEXTS } from './texts.js';

// Token kinds. Every punctuator and keyword is a kind of its own (see KIND), so that the parser
// tells tokens apart by number.
export var T_END = 0,
  T_NAME = 1,
  T_INTEGER = 2,
  T_FLOAT = 3,
  T_STRING = 4;
var PUNCTUATORS = [
  '>>>=',
  '>>>',
  '>>=',
  '>>',
  '>=',
  '>',
  '<<=',
  '<<',
  '<=',
  '<',
  '==',
  '=',
  '!=',
  '!',
  '&&',
  '&=',
  '&',
  '||',
  '|=',
  '|',
  '++',
  '+=',
  '+',
  '--',
  '-=',
  '-',
  '*=',
  '*',
  '/=',
  '/',
  '%=',
  '%',
  '^=',
  '^',
  '~',
  '?',
  ':',
  '.',
  '#',
  '(',
  ')',
  '{',
  '}',
  ',',
  ';',
  'div='
];

var KEYWORDS = [
  'access',
  'agent',
  'break',
  'continue',
  'div',
  'domain',
  'else',
  'equiv',
  'extern',
  'for',
  'function',
  'header',
  'http',
  'if',
  'isvalid',
  'meta',
  'name',
  'path',
  'return',
  'typeof',
  'url',
  'use',
  'user',
  'var',
  'while',
  'true',
  'false',
  'invalid'
];
// Words the language keeps for later versions: using one as a name is an error.
var RESERVED_WORDS = [
  'delete',
  'in',
  'lib',
  'new',
  'null',
  'this',
  'void',
  'with',
  'case',
  'catch',
  'class',
  'const',
  'debugger',
  'default',
  'do',
  'enum',
  'export',
  'extends',
  'finally',
  'import',
  'private',
  'public',
  'sizeof',
  'struct',
  'super',
  'switch',
  'throw',
  'try'
];

// The kind of each punctuator and keyword by its text, and the text of each by its kind; and
// the punctuators by the code of their first character, longest first ("div=" is read as a word).
export var KIND = Object.create(null);
export var KIND_TEXT = ['', '', '', '', ''];
export var FIRST_KEYWORD = KIND_TEXT.length + PUNCTUATORS.length;
var PUNCTUATORS_BY_FIRST = [];
PUNCTUATORS.concat(KEYWORDS).forEach(function (text, i) {
  KIND[text] = KIND_TEXT.length;
  KIND_TEXT.push(text);
  if (i >= PUNCTUATORS.length || text === 'div=') return;
  var first = text.charCodeAt(0);
  (PUNCTUATORS_BY_FIRST[first] = PUNCTUATORS_BY_FIRST[first] || []).push(text);
});

// Words found by a hash of their characters, so that the lexer tells a word it knows from one it
// does not without cutting it out of the text. A word's hash is h = h * 31 + c over its character
// codes, in 32 bits; slots holds at the slot of the hash's low bits, or at the first free slot
// after it, the word's index in words plus one (0: a free slot), and hashes the hash there. The
// slots double when half taken.
function WordTable(size) {
  this.words = [];
  this.word_hashes = [];
  this.slots = new Int32Array(size);
  this.hashes = new Int32Array(size);
}
// The index of the word text[start, end), whose hash is h, or -1.
WordTable.prototype.find = function (text, start, end, h) {
  var mask = this.slots.length - 1;
  for (var slot = h & mask; this.slots[slot] !== 0; slot = (slot + 1) & mask) {
    if (this.hashes[slot] !== h) continue;
    var w = this.words[this.slots[slot] - 1];
    if (w.length !== end - start) continue;
    var k = 0;
    while (k < w.length && w.charCodeAt(k) === text.charCodeAt(start + k)) k++;
    if (k === w.length) return this.slots[slot] - 1;
  }
  return -1;
};
// Adds word, whose hash is h, and gives it back.
WordTable.prototype.add = function (word, h) {
  if ((this.words.length + 1) * 2 > this.slots.length) {
    this.slots = new Int32Array(this.slots.length * 2);
    this.hashes = new Int32Array(this.hashes.length * 2);
    for (var i = 0; i < this.words.length; i++) this.place(i, this.word_hashes[i]);
  }
  this.words.push(word);
  this.word_hashes.push(h);
  this.place(this.words.length - 1, h);
  return word;
};
WordTable.prototype.place = function (index, h) {
  var mask = this.slots.length - 1;
  var slot = h & mask;
  while (this.slots[slot] !== 0) slot = (slot + 1) & mask;
  this.slots[slot] = index + 1;
  this.hashes[slot] = h;
};

// The keywords and reserved words, and each one's kind (RESERVED for a reserved word).
var RESERVED = -1;
var WORDS = new WordTable(128);
KEYWORDS.concat(RESERVED_WORDS).forEach(function (w) {
  var h = 0;
  for (var k = 0; k < w.length; k++) h = (Math.imul(h, 31) + w.charCodeAt(k)) | 0;
  WORDS.add(w, h);
});
var WORD_KINDS = WORDS.words.map(function (w, i) {
  return i < KEYWORDS.length ? KIND[w] : RESERVED;
});

export function compile_error(line, message) {
  return new WmlsError('compile', TEXTS.at_line(line, message));
}

function is_digit(c) {
  return c >= '0' && c <= '9';
}
function is_name_start(c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c === '_';
}
function is_name_part(c) {
  return is_name_start(c) || is_digit(c);
}

// What each ASCII character can begin, by its code, so that the lexer looks at a character once.
var CHAR_OTHER = 0,
  CHAR_SPACE = 1,
  CHAR_NAME = 2,
  CHAR_DIGIT = 3;
var CHAR_CLASS = new Uint8Array(128);
(function () {
  for (var i = 0; i < 128; i++) {
    var c = String.fromCharCode(i);
    if (is_name_start(c)) CHAR_CLASS[i] = CHAR_NAME;
    else if (is_digit(c)) CHAR_CLASS[i] = CHAR_DIGIT;
  }
  [9, 10, 11, 12, 13, 32].forEach(function (code) {
    CHAR_CLASS[code] = CHAR_SPACE;
  });
})();

// The punctuator that starts at pos with the character c, the longest that fits (">>>=" rather
// than ">>"), or null.
function punctuator_at(text, pos, c) {
  var candidates = PUNCTUATORS_BY_FIRST[c];
  if (candidates === undefined) return null;
  for (var i = 0; i < candidates.length; i++) {
    var p = candidates[i];
    var k = 1;
    while (k < p.length && text.charCodeAt(pos + k) === p.charCodeAt(k)) k++;
    if (k === p.length) return p;
  }
  return null;
}

// Compiling costs a few hundred bytes for every token (the token, the tree above it, the code it
// becomes), so a unit may have this many: a hundred times what a deck's script needs, and some
// tens of megabytes to compile.
var MAX_TOKENS = 100000;

// The tokens of a text, one column each: kinds (T_* or a punctuator's or keyword's KIND), source
// lines and values (a name's or a string's text, a number, a WmlsFloat, a punctuator's or keyword's
// text), count of them; the last is the end. The columns of numbers grow as they fill, from room
// for capacity tokens. names: the names met, each once.
function Tokens(capacity) {
  this.kinds = new Uint8Array(capacity);
  this.lines = new Int32Array(capacity);
  this.values = [];
  this.count = 0;
  this.names = new WordTable(64);
}
Tokens.prototype.add = function (kind, value, line) {
  var n = this.count;
  if (n === this.kinds.length) {
    var kinds = new Uint8Array(n * 2);
    var lines = new Int32Array(n * 2);
    kinds.set(this.kinds);
    lines.set(this.lines);
    this.kinds = kinds;
    this.lines = lines;
  }
  this.kinds[n] = kind;
  this.lines[n] = line;
  this.values.push(value);
  this.count = n + 1;
};

// Returns the tokens of text as objects: {type: 'name'|'keyword'|'integer'|'float'|'string'|
// 'punct'|'end', value, line}.
export function tokenize(text) {
  var tokens = scan(text);
  var objects = [];
  for (var i = 0; i < tokens.count; i++) {
    var kind = tokens.kinds[i];
    objects.push({
      type:
        kind >= FIRST_KEYWORD
          ? 'keyword'
          : kind > T_STRING
            ? 'punct'
            : ['end', 'name', 'integer', 'float', 'string'][kind],
      value: tokens.values[i],
      line: tokens.lines[i]
    });
  }
  return objects;
}

// Returns the Tokens of text. Throws a compile error for text that is no token, or for more than
// MAX_TOKENS.
export function scan(text) {
  // Sources run some five characters a token.
  var tokens = new Tokens(Math.min((text.length >> 2) + 16, MAX_TOKENS + 1));
  var names = tokens.names;
  var pos = 0;
  var line = 1;
  var n = text.length;
  var c, d;
  while (true) {
    // Spaces and comments ("//" to the line's end, "/*" to "*/").
    while (pos < n) {
      c = text.charCodeAt(pos);
      if (c === 32) pos++;
      else if (c === 10) {
        line++;
        pos++;
      } else if (c < 128 && CHAR_CLASS[c] === CHAR_SPACE) pos++;
      else if (c === 47 && text.charCodeAt(pos + 1) === 47) {
        while (pos < n && (c = text.charCodeAt(pos)) !== 10 && c !== 13) pos++;
      } else if (c === 47 && text.charCodeAt(pos + 1) === 42) {
        var close = text.indexOf('*/', pos + 2);
        if (close < 0) throw compile_error(line, TEXTS.comment_not_closed);
        for (; pos < close; pos++) if (text.charCodeAt(pos) === 10) line++;
        pos = close + 2;
      } else break;
    }
    if (pos >= n) {
      tokens.add(T_END, '', line);
      return tokens;
    }
    if (tokens.count >= MAX_TOKENS) throw compile_error(line, TEXTS.too_many_tokens(MAX_TOKENS));
    var kind = c < 128 ? CHAR_CLASS[c] : CHAR_OTHER;
    if (kind === CHAR_NAME) {
      // A name, keyword or reserved word (an error), found by its hash; a name met before is the
      // same string, for the compiler's lookups.
      var start = pos;
      var h = 0;
      while (pos < n && (c = text.charCodeAt(pos)) < 128 && CHAR_CLASS[c] >= CHAR_NAME) {
        h = (Math.imul(h, 31) + c) | 0;
        pos++;
      }
      var word = WORDS.find(text, start, pos, h);
      if (word < 0) {
        var known = names.find(text, start, pos, h);
        tokens.add(
          T_NAME,
          known >= 0 ? names.words[known] : names.add(text.slice(start, pos), h),
          line
        );
      } else if (WORD_KINDS[word] === KIND.div && text.charCodeAt(pos) === 61) {
        tokens.add(KIND['div='], 'div=', line);
        pos++;
      } else if (WORD_KINDS[word] !== RESERVED) {
        tokens.add(WORD_KINDS[word], WORDS.words[word], line);
      } else {
        throw compile_error(line, TEXTS.reserved_word(WORDS.words[word]));
      }
    } else if (
      kind === CHAR_DIGIT ||
      (c === 46 && (d = text.charCodeAt(pos + 1)) >= 48 && d <= 57)
    ) {
      pos = read_number(text, pos, line, tokens);
    } else if (c === 34 || c === 39) {
      pos = read_string(text, pos, line, tokens);
    } else {
      var punct = punctuator_at(text, pos, c);
      if (punct === null)
        throw compile_error(line, TEXTS.unexpected_character(JSON.stringify(text[pos])));
      tokens.add(KIND[punct], punct, line);
      pos += punct.length;
    }
  }
}

// A plain decimal integer (no leading zero, fraction or exponent) is read here at once; any other
// number goes through read_number_literal. Past 2^31 the sum may round, but it stays past it.
function read_number(text, pos, line, tokens) {
  var end = pos;
  var value = 0;
  var c;
  while ((c = text.charCodeAt(end)) >= 48 && c <= 57) {
    value = value * 10 + (c - 48);
    end++;
  }
  if (
    end === pos ||
    (end - pos > 1 && text.charCodeAt(pos) === 48) ||
    c === 46 ||
    (c < 128 && CHAR_CLASS[c] >= CHAR_NAME)
  ) {
    return read_number_literal(text, pos, line, tokens);
  }
  if (value > 2147483648) throw compile_error(line, TEXTS.integer_too_large);
  tokens.add(T_INTEGER, value, line);
  return end;
}

// Integer literals are decimal, hexadecimal (0x) or octal (leading 0); a literal beyond the
// 32-bit range is an error except 2147483648, which only a leading minus makes valid.
function read_number_literal(text, pos, line, tokens) {
  var m =
    /^(0[xX][0-9a-fA-F]+|[0-9]*\.[0-9]+([eE][+-]?[0-9]+)?|[0-9]+\.[0-9]*([eE][+-]?[0-9]+)?|[0-9]+[eE][+-]?[0-9]+|[0-9]+)/.exec(
      text.slice(pos, pos + 400)
    );
  var literal = m[0];
  if (is_name_part(text[pos + literal.length] || '') || text[pos + literal.length] === '.') {
    throw compile_error(
      line,
      TEXTS.malformed_number(JSON.stringify(text.slice(pos, pos + literal.length + 1)))
    );
  }
  var value;
  if (/^0[xX]/.test(literal)) {
    value = parseInt(literal.slice(2), 16);
  } else if (/[.eE]/.test(literal)) {
    var f = Math.fround(Number(literal));
    if (f === Infinity) throw compile_error(line, TEXTS.float_too_large);
    tokens.add(T_FLOAT, make_float(f), line);
    return pos + literal.length;
  } else if (literal.length > 1 && literal[0] === '0') {
    if (!/^[0-7]+$/.test(literal)) throw compile_error(line, TEXTS.malformed_octal(literal));
    value = parseInt(literal, 8);
  } else {
    value = Number(literal);
  }
  if (value > 2147483648) throw compile_error(line, TEXTS.integer_too_large);
  tokens.add(T_INTEGER, value, line);
  return pos + literal.length;
}

var SIMPLE_ESCAPES = {
  "'": "'",
  '"': '"',
  '\\': '\\',
  '/': '/',
  b: '\b',
  f: '\f',
  n: '\n',
  r: '\r',
  t: '\t'
};

// The escape after a backslash at pos: the code of the character it stands for, plus 65536 times
// the count of its characters (each escape stands for one UTF-16 unit).
function read_escape(text, pos, line) {
  var e = text[pos++];
  var hex;
  if (e !== undefined && SIMPLE_ESCAPES[e] !== undefined) {
    return SIMPLE_ESCAPES[e].charCodeAt(0) + 65536;
  } else if (e === 'x' && /^[0-9a-fA-F]{2}$/.test((hex = text.substr(pos, 2)))) {
    return parseInt(hex, 16) + 3 * 65536;
  } else if (e === 'u' && /^[0-9a-fA-F]{4}$/.test((hex = text.substr(pos, 4)))) {
    return parseInt(hex, 16) + 5 * 65536;
  } else if (e >= '0' && e <= '7') {
    var octal = /^[0-7]{1,3}/.exec(text.substr(pos - 1, 3))[0];
    if (e > '3' && octal.length > 2) octal = octal.slice(0, 2);
    return parseInt(octal, 8) + octal.length * 65536;
  }
  throw compile_error(line, TEXTS.unknown_escape);
}

// Reads a string literal. Plain runs are taken whole; a literal that grows past the bound of a
// string constant is refused as soon as it does, before more of it is built (every character
// takes at least one byte in the compiled unit).
function read_string(text, pos, line, tokens) {
  var quote = text.charCodeAt(pos++);
  var n = text.length;
  var out = '';
  while (true) {
    var room = MAX_LITERAL_BYTES - out.length;
    var plain = pos;
    var c;
    // A run up to the closing quote, a backslash or the line's end.
    while (
      plain < n &&
      plain - pos <= room &&
      (c = text.charCodeAt(plain)) !== quote &&
      c !== 92 &&
      c !== 10 &&
      c !== 13
    )
      plain++;
    if (plain - pos > room) throw compile_error(line, TEXTS.string_too_long(MAX_LITERAL_KIB));
    out += text.slice(pos, plain);
    pos = plain;
    if (pos >= n || c === 10 || c === 13) throw compile_error(line, TEXTS.string_not_closed);
    pos++;
    if (c === quote) break;
    var escape = read_escape(text, pos, line);
    out += String.fromCharCode(escape & 0xffff);
    pos += escape >> 16;
  }
  tokens.add(T_STRING, out, line);
  return pos;
}
