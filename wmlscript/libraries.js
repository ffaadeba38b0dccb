// The standard libraries: Lang, Float, String, URL, WMLBrowser and Dialogs, with their library
// and function numbers as compiled units use them. Start at LIBRARIES; each function gets the
// running script and its arguments one by one (a0, a1, ... in their order; a caller may pass
// more, which it ignores) and returns a value, or run.wait(...) when the host must answer first
// (a dialog, a load). Arguments come one by one rather than in a list so that a call makes no
// list and fills none, and the engine can see what each argument is.
//
// The common rule: an argument that cannot be converted to the type a function needs makes the
// function return invalid.

import {
  INVALID,
  MAX_FLOAT,
  MAX_INT,
  MIN_FLOAT,
  MIN_INT,
  WmlsError,
  WmlsFloat,
  make_float,
  make_int,
  to_float,
  to_int,
  to_string
} from './values.js';
import { CHARSET_UTF8 } from './bytecode.js';
import {
  escape_url_string,
  parse_url,
  relative_url,
  resolve_url,
  strip_fragment,
  unescape_url_string
} from './urls.js';
import { exceeded_text, response_text } from './responses.js';
import { charge_string_length, charge_variable } from './memory.js';
import { runtime_error } from './machine.js';
import { TEXTS } from './texts.js';

// A string argument that is already a string, and an integer argument that is already an
// integer, the common cases, are taken as they are before the general conversion.
function arg_string(v) {
  return typeof v === 'string' ? v : to_string(v);
}
// Arguments that take a number and first apply Float.int to a floating-point one.
function arg_index(v) {
  if (typeof v === 'number') return v;
  if (v instanceof WmlsFloat) {
    var t = Math.trunc(v.v);
    return t >= MIN_INT && t <= MAX_INT ? t : null;
  }
  return to_int(v);
}
// A number argument: the integer or WmlsFloat value, or null.
function arg_number(v) {
  if (v instanceof WmlsFloat) return v;
  var i = to_int(v);
  if (i !== null) return i;
  var f = to_float(v);
  return f === null ? null : make_float(f);
}
function number_value(n) {
  return n instanceof WmlsFloat ? n.v : n;
}

// Shared by parseInt and isInt: leading white space, a sign and digits, up to the first other
// character.
function lang_parse_int(s) {
  var m = /^[ \t\n\u000b\f\r]*([+-]?[0-9]+)/.exec(s);
  if (m === null) return INVALID;
  return make_int(Number(m[1]));
}

function lang_parse_float(s) {
  var m = /^[ \t\n\u000b\f\r]*([+-]?([0-9]+(\.[0-9]*)?|\.[0-9]+)([eE][+-]?[0-9]+)?)/.exec(s);
  if (m === null) return INVALID;
  return make_float(Number(m[1]));
}

// Numbers in the range of a 32-bit integer after the floor, ceiling or rounding.
function float_to_int_result(x) {
  return x >= MIN_INT && x <= MAX_INT ? x : INVALID;
}

// The script's own random numbers: a small generator seeded by Lang.seed.
function next_random(run) {
  var s = run.session.random_state;
  s ^= s << 13;
  s ^= s >>> 17;
  s ^= s << 5;
  run.session.random_state = s | 0 || 0x2545f491;
  return (run.session.random_state >>> 0) / 4294967296;
}

// How often sub occurs in s, counted from the left without overlaps (as split cuts).
// String.subString of a string and two integers.
export function sub_string(s, start, length) {
  if (start < 0) start = 0;
  if (length <= 0 || start >= s.length) return '';
  return s.substr(start, length);
}

function count_occurrences(s, sub) {
  var n = 0;
  for (var at = s.indexOf(sub); at >= 0; at = s.indexOf(sub, at + sub.length)) n++;
  return n;
}

// String elements: the separator is the separator argument's first character. The element
// functions find their element in place rather than splitting the whole string, so a string of
// a million separators costs no array of a million pieces.
function element_count(s, c) {
  return count_occurrences(s, c) + 1;
}
// Where element k (which exists) starts and ends.
function element_span(s, c, k) {
  var start = 0;
  for (var i = 0; i < k; i++) start = s.indexOf(c, start) + 1;
  var end = s.indexOf(c, start);
  return { start: start, end: end < 0 ? s.length : end };
}
function clamp_element_index(index, count) {
  return index < 0 ? 0 : index >= count ? count - 1 : index;
}
// The element arguments of elementAt, removeAt, replaceAt and insertAt: the string, the
// separator character and the element count, or null when one cannot be converted.
function element_arguments(string_arg, separator_arg) {
  var s = arg_string(string_arg);
  var sep = arg_string(separator_arg);
  if (s === null || sep === null || sep.length === 0) return null;
  return { s: s, c: sep[0], count: element_count(s, sep[0]) };
}

// Wider fields than any screen could show are refused rather than padded.
var MAX_FORMAT_WIDTH = 4096;

function string_format(format, value) {
  var out = '';
  var used = false;
  for (var i = 0; i < format.length; i++) {
    if (format[i] !== '%') {
      out += format[i];
      continue;
    }
    if (format[i + 1] === '%') {
      out += '%';
      i++;
      continue;
    }
    var m = /^%([0-9]*)(\.([0-9]*))?([dfs])/.exec(format.slice(i));
    if (m === null) return INVALID;
    i += m[0].length - 1;
    // Only the first specifier takes the value; any later one is left empty.
    if (used) continue;
    used = true;
    var width = m[1] === '' ? 0 : Number(m[1]);
    var precision = m[2] === undefined ? null : Number(m[3] || '0');
    if (width > MAX_FORMAT_WIDTH || (precision !== null && precision > MAX_FORMAT_WIDTH))
      return INVALID;
    var text;
    if (m[4] === 'd') {
      var n = arg_index(value);
      if (n === null) return INVALID;
      text = String(Math.abs(n));
      var digits = precision === null ? 1 : precision;
      if (precision === 0 && n === 0) text = '';
      while (text.length < digits) text = '0' + text;
      if (n < 0) text = '-' + text;
    } else if (m[4] === 'f') {
      var f = to_float(value);
      if (f === null) return INVALID;
      text = f.toFixed(Math.min(precision === null ? 6 : precision, 20));
    } else {
      text = to_string(value);
      if (text === null) return INVALID;
      if (precision !== null) text = text.slice(0, precision);
    }
    while (text.length < width) text = ' ' + text;
    out += text;
  }
  return out;
}

function url_part(v, part) {
  var s = arg_string(v);
  var u = s === null ? null : parse_url(s);
  if (u === null) return INVALID;
  var value = u[part];
  return value === null ? '' : value;
}

var VARIABLE_NAME = /^[A-Za-z_][A-Za-z0-9_]*$/;

export function media_type(content_type) {
  return String(content_type || '')
    .split(';')[0]
    .trim()
    .toLowerCase();
}

export var LIBRARIES = [
  {
    name: 'Lang',
    functions: [
      [
        'abs',
        1,
        function (run, a0) {
          var n = arg_number(a0);
          if (n === null) return INVALID;
          return n instanceof WmlsFloat ? make_float(Math.abs(n.v)) : make_int(Math.abs(n));
        }
      ],
      [
        'min',
        2,
        function (run, a0, a1) {
          return lang_min_max(a0, a1, -1);
        }
      ],
      [
        'max',
        2,
        function (run, a0, a1) {
          return lang_min_max(a0, a1, 1);
        }
      ],
      [
        'parseInt',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          return s === null ? INVALID : lang_parse_int(s);
        }
      ],
      [
        'parseFloat',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          return s === null ? INVALID : lang_parse_float(s);
        }
      ],
      [
        'isInt',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          return s === null ? INVALID : lang_parse_int(s) !== INVALID;
        }
      ],
      [
        'isFloat',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          return s === null ? INVALID : lang_parse_float(s) !== INVALID;
        }
      ],
      [
        'maxInt',
        0,
        function () {
          return MAX_INT;
        }
      ],
      [
        'minInt',
        0,
        function () {
          return MIN_INT;
        }
      ],
      [
        'float',
        0,
        function () {
          return true;
        }
      ],
      [
        'exit',
        1,
        function (run, a0) {
          throw new ExitSignal(a0);
        }
      ],
      [
        'abort',
        1,
        function (run, a0) {
          var s = to_string(a0);
          throw new WmlsError('abort', TEXTS.aborted(s === null ? 'invalid' : s));
        }
      ],
      [
        'random',
        1,
        function (run, a0) {
          var n = arg_index(a0);
          if (n === null || n < 0) return INVALID;
          return Math.floor(next_random(run) * (n + 1));
        }
      ],
      [
        'seed',
        1,
        function (run, a0) {
          var n = arg_index(a0);
          if (n === null) return INVALID;
          run.session.random_state =
            n >= 0 ? n ^ 0x5deece6 || 1 : (Math.random() * 4294967296) | 0 || 1;
          return '';
        }
      ],
      [
        'characterSet',
        0,
        function () {
          return CHARSET_UTF8;
        }
      ]
    ]
  },
  {
    name: 'Float',
    functions: [
      [
        'int',
        1,
        function (run, a0) {
          return float_rounding(a0, Math.trunc);
        }
      ],
      [
        'floor',
        1,
        function (run, a0) {
          return float_rounding(a0, Math.floor);
        }
      ],
      [
        'ceil',
        1,
        function (run, a0) {
          return float_rounding(a0, Math.ceil);
        }
      ],
      [
        'pow',
        2,
        function (run, a0, a1) {
          var x = to_float(a0);
          var y = to_float(a1);
          if (x === null || y === null || a0 === INVALID || a1 === INVALID) return INVALID;
          if ((x === 0 && y < 0) || (x < 0 && Math.trunc(y) !== y)) return INVALID;
          return make_float(Math.pow(x, y));
        }
      ],
      [
        'round',
        1,
        function (run, a0) {
          return float_rounding(a0, function (x) {
            return Math.floor(x + 0.5);
          });
        }
      ],
      [
        'sqrt',
        1,
        function (run, a0) {
          var x = to_float(a0);
          if (x === null || x < 0) return INVALID;
          return make_float(Math.sqrt(x));
        }
      ],
      [
        'maxFloat',
        0,
        function () {
          return new WmlsFloat(MAX_FLOAT);
        }
      ],
      [
        'minFloat',
        0,
        function () {
          return new WmlsFloat(MIN_FLOAT);
        }
      ]
    ]
  },
  {
    name: 'String',
    functions: [
      [
        'length',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          return s === null ? INVALID : s.length;
        }
      ],
      [
        'isEmpty',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          return s === null ? INVALID : s.length === 0;
        }
      ],
      [
        'charAt',
        2,
        function (run, a0, a1) {
          var s = arg_string(a0);
          var i = arg_index(a1);
          if (s === null || i === null) return INVALID;
          return i >= 0 && i < s.length ? s[i] : '';
        }
      ],
      [
        'subString',
        3,
        function (run, a0, a1, a2) {
          var s = arg_string(a0);
          var start = arg_index(a1);
          var length = arg_index(a2);
          if (s === null || start === null || length === null) return INVALID;
          return sub_string(s, start, length);
        }
      ],
      [
        'find',
        2,
        function (run, a0, a1) {
          var s = arg_string(a0);
          var sub = arg_string(a1);
          if (s === null || sub === null || sub.length === 0) return INVALID;
          return s.indexOf(sub);
        }
      ],
      [
        'replace',
        3,
        function (run, a0, a1, a2) {
          var s = arg_string(a0);
          var old = arg_string(a1);
          var replacement = arg_string(a2);
          if (s === null || old === null || replacement === null || old.length === 0)
            return INVALID;
          var count = count_occurrences(s, old);
          if (count === 0) return s;
          charge_string_length(run, s.length + count * (replacement.length - old.length));
          return s.split(old).join(replacement);
        }
      ],
      [
        'elements',
        2,
        function (run, a0, a1) {
          var s = arg_string(a0);
          var sep = arg_string(a1);
          if (s === null || sep === null || sep.length === 0) return INVALID;
          return element_count(s, sep[0]);
        }
      ],
      [
        'elementAt',
        3,
        function (run, a0, a1, a2) {
          var e = element_arguments(a0, a2);
          var i = arg_index(a1);
          if (e === null || i === null) return INVALID;
          var span = element_span(e.s, e.c, clamp_element_index(i, e.count));
          return e.s.slice(span.start, span.end);
        }
      ],
      // The element goes with the separator after it, or the last one with the separator before.
      [
        'removeAt',
        3,
        function (run, a0, a1, a2) {
          var e = element_arguments(a0, a2);
          var i = arg_index(a1);
          if (e === null || i === null) return INVALID;
          if (e.count === 1) return '';
          var k = clamp_element_index(i, e.count);
          var span = element_span(e.s, e.c, k);
          return k === e.count - 1
            ? e.s.slice(0, span.start - 1)
            : e.s.slice(0, span.start) + e.s.slice(span.end + 1);
        }
      ],
      [
        'replaceAt',
        4,
        function (run, a0, a1, a2, a3) {
          var e = element_arguments(a0, a3);
          var element = arg_string(a1);
          var i = arg_index(a2);
          if (e === null || element === null || i === null) return INVALID;
          var span = element_span(e.s, e.c, clamp_element_index(i, e.count));
          return e.s.slice(0, span.start) + element + e.s.slice(span.end);
        }
      ],
      [
        'insertAt',
        4,
        function (run, a0, a1, a2, a3) {
          var e = element_arguments(a0, a3);
          var element = arg_string(a1);
          var i = arg_index(a2);
          if (e === null || element === null || i === null) return INVALID;
          if (e.s.length === 0) return element;
          var k = i < 0 ? 0 : Math.min(i, e.count);
          if (k === e.count) return e.s + e.c + element;
          var at = element_span(e.s, e.c, k).start;
          return e.s.slice(0, at) + element + e.c + e.s.slice(at);
        }
      ],
      [
        'squeeze',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          return s === null ? INVALID : s.replace(/[ \t\n\u000b\f\r]+/g, ' ');
        }
      ],
      [
        'trim',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          return s === null ? INVALID : s.replace(/^[ \t\n\u000b\f\r]+|[ \t\n\u000b\f\r]+$/g, '');
        }
      ],
      [
        'compare',
        2,
        function (run, a0, a1) {
          var x = arg_string(a0);
          var y = arg_string(a1);
          if (x === null || y === null) return INVALID;
          return x < y ? -1 : x > y ? 1 : 0;
        }
      ],
      [
        'toString',
        1,
        function (run, a0) {
          var s = to_string(a0);
          return s === null ? 'invalid' : s;
        }
      ],
      [
        'format',
        2,
        function (run, a0, a1) {
          var format = arg_string(a0);
          if (format === null || a1 === INVALID) return INVALID;
          return string_format(format, a1);
        }
      ]
    ]
  },
  {
    name: 'URL',
    functions: [
      [
        'isValid',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          return s === null ? INVALID : parse_url(s) !== null;
        }
      ],
      [
        'getScheme',
        1,
        function (run, a0) {
          return url_part(a0, 'scheme');
        }
      ],
      [
        'getHost',
        1,
        function (run, a0) {
          return url_part(a0, 'host');
        }
      ],
      [
        'getPort',
        1,
        function (run, a0) {
          return url_part(a0, 'port');
        }
      ],
      [
        'getPath',
        1,
        function (run, a0) {
          return url_part(a0, 'path');
        }
      ],
      [
        'getParameters',
        1,
        function (run, a0) {
          return url_part(a0, 'parameters');
        }
      ],
      [
        'getQuery',
        1,
        function (run, a0) {
          return url_part(a0, 'query');
        }
      ],
      [
        'getFragment',
        1,
        function (run, a0) {
          return url_part(a0, 'fragment');
        }
      ],
      [
        'getBase',
        0,
        function (run) {
          return strip_fragment(run.current_url());
        }
      ],
      [
        'getReferer',
        0,
        function (run) {
          var caller = run.caller_url();
          return caller === '' ? '' : relative_url(run.current_url(), caller);
        }
      ],
      [
        'resolve',
        2,
        function (run, a0, a1) {
          var base = arg_string(a0);
          var embedded = arg_string(a1);
          if (base === null || embedded === null) return INVALID;
          var resolved = resolve_url(base, embedded);
          return resolved === null ? INVALID : resolved;
        }
      ],
      [
        'escapeString',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          var r = s === null ? null : escape_url_string(s);
          return r === null ? INVALID : r;
        }
      ],
      [
        'unescapeString',
        1,
        function (run, a0) {
          var s = arg_string(a0);
          var r = s === null ? null : unescape_url_string(s);
          return r === null ? INVALID : r;
        }
      ],
      [
        'loadString',
        2,
        function (run, a0, a1) {
          var url = arg_string(a0);
          var type = arg_string(a1);
          if (url === null || type === null) return INVALID;
          type = type.trim().toLowerCase();
          if (!/^text\/[a-z0-9!#$&.+\-^_]+$/.test(type)) return INVALID;
          var absolute = resolve_url(run.current_url(), url);
          if (absolute === null) return INVALID;
          return run.wait(function (resume) {
            run.session.load(absolute, function (response) {
              resume(function () {
                var exceeded = exceeded_text(run.session, response);
                if (exceeded !== null) {
                  throw runtime_error(
                    TEXTS.loaded_text_stopped(absolute.replace(/^.*\//, ''), exceeded)
                  );
                }
                if (!response || !(response.status >= 200 && response.status < 300)) {
                  return response && response.status ? response.status | 0 : -1;
                }
                if (media_type(response.contentType) !== type) return 415;
                return response_text(response);
              });
            });
          });
        }
      ]
    ]
  },
  {
    name: 'WMLBrowser',
    functions: [
      [
        'getVar',
        1,
        function (run, a0) {
          var name = arg_string(a0);
          if (name === null || !VARIABLE_NAME.test(name)) return INVALID;
          var value = run.session.host.getVar(name);
          return value === null || value === undefined ? '' : String(value);
        }
      ],
      [
        'setVar',
        2,
        function (run, a0, a1) {
          var name = arg_string(a0);
          var value = arg_string(a1);
          if (name === null || value === null || !VARIABLE_NAME.test(name)) return INVALID;
          charge_variable(run, name, value);
          return run.session.host.setVar(name, value) !== false;
        }
      ],
      // Navigation waits until the script ends; the last go or prev wins, and go("") cancels.
      [
        'go',
        1,
        function (run, a0) {
          var url = arg_string(a0);
          if (url === null) return INVALID;
          run.navigation = url === '' ? null : { kind: 'go', url: url };
          return '';
        }
      ],
      [
        'prev',
        0,
        function (run) {
          run.navigation = { kind: 'prev' };
          return '';
        }
      ],
      [
        'newContext',
        0,
        function (run) {
          run.session.host.newContext();
          return '';
        }
      ],
      [
        'getCurrentCard',
        0,
        function (run) {
          var card = run.session.host.getCurrentCard();
          if (card === null || card === undefined || card === '') return INVALID;
          return relative_url(run.current_url(), String(card));
        }
      ],
      [
        'refresh',
        0,
        function (run) {
          run.session.host.refresh();
          return '';
        }
      ]
    ]
  },
  {
    name: 'Dialogs',
    functions: [
      [
        'prompt',
        2,
        function (run, a0, a1) {
          var message = arg_string(a0);
          var initial = arg_string(a1);
          if (message === null || initial === null) return INVALID;
          return run.wait(function (resume) {
            run.session.host.prompt(message, initial, function (answer) {
              resume(function () {
                return answer === null || answer === undefined ? '' : String(answer);
              });
            });
          });
        }
      ],
      [
        'confirm',
        3,
        function (run, a0, a1, a2) {
          var message = arg_string(a0);
          var ok = arg_string(a1);
          var cancel = arg_string(a2);
          if (message === null || ok === null || cancel === null) return INVALID;
          return run.wait(function (resume) {
            run.session.host.confirm(message, ok, cancel, function (answer) {
              resume(function () {
                return answer === true;
              });
            });
          });
        }
      ],
      [
        'alert',
        1,
        function (run, a0) {
          var message = arg_string(a0);
          if (message === null) return INVALID;
          return run.wait(function (resume) {
            run.session.host.alert(message, function () {
              resume(function () {
                return '';
              });
            });
          });
        }
      ]
    ]
  }
];

function lang_min_max(a0, a1, direction) {
  var x = arg_number(a0);
  var y = arg_number(a1);
  if (x === null || y === null) return INVALID;
  var order = number_value(y) - number_value(x);
  // With equal values the first argument is chosen.
  return direction * order > 0 ? y : x;
}

function float_rounding(v, round) {
  if (typeof v === 'number') return v;
  var x = to_float(v);
  if (x === null) return INVALID;
  return float_to_int_result(round(x));
}

export function find_library_function(library_name, function_name) {
  for (var l = 0; l < LIBRARIES.length; l++) {
    if (LIBRARIES[l].name !== library_name) continue;
    var functions = LIBRARIES[l].functions;
    for (var f = 0; f < functions.length; f++) {
      if (functions[f][0] === function_name) return { lib: l, index: f, args: functions[f][1] };
    }
  }
  return null;
}

export function ExitSignal(value) {
  this.value = value;
}
