// WMLScript values and the language's conversion rules, shared by the compiler, the virtual
// machine and the libraries. Start with the representation note below, then the to_* functions.
//
// Representation, chosen so that integer and string work stays on plain JavaScript values:
// an integer is a JavaScript number that always holds a 32-bit signed integer, a floating-point
// value is a WmlsFloat object (single precision, kept in its .v), a string is a JavaScript
// string, a boolean is a JavaScript boolean, and invalid is the one INVALID object.

import { memory_exhausted } from './memory.js';

export function WmlsFloat(v) {
  this.v = v;
}

export var INVALID = Object.freeze({ invalid: true });

export var MAX_INT = 2147483647;
export var MIN_INT = -2147483648;
// The largest finite single-precision value and the smallest normalised one.
export var MAX_FLOAT = 3.4028234663852886e38;
export var MIN_FLOAT = 1.1754943508222875e-38;

// Errors that belong to WMLScript (a unit that does not compile or verify, a fatal error while
// running) are WmlsError; anything else escaping the engine is a bug in the engine.
export function WmlsError(kind, message) {
  this.kind = kind;
  this.message = message;
}
WmlsError.prototype.toString = function () {
  return this.message;
};

// A script's strings are bounded, so that a loop doubling a string stops with an error instead
// of taking the page's memory.
var MAX_STRING = 1 << 20;

export function bounded_string(s) {
  if (s.length > MAX_STRING) throw memory_exhausted();
  return s;
}

// Results of integer arithmetic that leave the 32-bit range are invalid, as are floating-point
// results that are not finite single-precision numbers; an underflow gives 0.0.
export function make_int(x) {
  return x >= MIN_INT && x <= MAX_INT ? x : INVALID;
}

export function make_float(x) {
  var f = Math.fround(x);
  if (f !== f || f === Infinity || f === -Infinity) {
    return INVALID;
  }
  if (f > -MIN_FLOAT && f < MIN_FLOAT) {
    f = 0;
  }
  return new WmlsFloat(f);
}

var WHITE = '[ \\t\\n\\u000b\\f\\r]*';
var INT_STRING = new RegExp('^' + WHITE + '[+-]?[0-9]+' + WHITE + '$');
var FLOAT_STRING = new RegExp(
  '^' + WHITE + '[+-]?([0-9]+(\\.[0-9]*)?|\\.[0-9]+)([eE][+-]?[0-9]+)?' + WHITE + '$'
);

// A string converts to an integer only when it is a decimal integer within range.
function string_to_int(s) {
  if (!INT_STRING.test(s)) {
    return null;
  }
  var n = Number(s.trim());
  return n >= MIN_INT && n <= MAX_INT ? n : null;
}

function string_to_float(s) {
  if (!FLOAT_STRING.test(s)) {
    return null;
  }
  var f = make_float(Number(s.trim()));
  return f === INVALID ? null : f.v;
}

// Each to_* returns the converted JavaScript value, or null when the value cannot be converted.
export function to_int(v) {
  switch (typeof v) {
    case 'number':
      return v;
    case 'boolean':
      return v ? 1 : 0;
    case 'string':
      return string_to_int(v);
    default:
      return null;
  }
}

export function to_float(v) {
  switch (typeof v) {
    case 'number':
      return v;
    case 'boolean':
      return v ? 1 : 0;
    case 'string':
      return string_to_float(v);
    default:
      return v instanceof WmlsFloat ? v.v : null;
  }
}

export function to_string(v) {
  switch (typeof v) {
    case 'string':
      return v;
    case 'number':
      return String(v);
    case 'boolean':
      return v ? 'true' : 'false';
    default:
      return v instanceof WmlsFloat ? float_to_string(v.v) : null;
  }
}

// Booleans keep invalid as invalid, so the result is true, false or INVALID.
export function to_bool(v) {
  switch (typeof v) {
    case 'boolean':
      return v;
    case 'number':
      return v !== 0;
    case 'string':
      return v.length > 0;
    default:
      return v instanceof WmlsFloat ? v.v !== 0 : INVALID;
  }
}

// The shortest decimal text that reads back as the same single-precision value, always with a
// decimal point or an exponent so that it still reads as a floating-point number.
function float_to_string(f) {
  var text = String(f);
  for (var digits = 1; digits <= 9; digits++) {
    var candidate = Number(f.toPrecision(digits));
    if (Math.fround(candidate) === f) {
      text = String(candidate);
      break;
    }
  }
  return /[.e]/.test(text) ? text : text + '.0';
}

// typeof gives 0 integer, 1 floating-point, 2 string, 3 boolean, 4 invalid.
export function type_code(v) {
  switch (typeof v) {
    case 'number':
      return 0;
    case 'string':
      return 2;
    case 'boolean':
      return 3;
    default:
      return v instanceof WmlsFloat ? 1 : 4;
  }
}

// Arithmetic that takes integers or floating-point numbers: both operands as integers when they
// both convert, otherwise both as floating-point numbers, otherwise invalid.
export function arithmetic(a, b, int_op, float_op) {
  if (a === INVALID || b === INVALID) {
    return INVALID;
  }
  var ia = to_int(a);
  var ib = to_int(b);
  if (ia !== null && ib !== null && !(a instanceof WmlsFloat) && !(b instanceof WmlsFloat)) {
    return int_op(ia, ib);
  }
  var fa = to_float(a);
  var fb = to_float(b);
  if (fa === null || fb === null) {
    return INVALID;
  }
  return float_op(fa, fb);
}

export function int_add(a, b) {
  return make_int(a + b);
}
export function float_add(a, b) {
  return make_float(a + b);
}
function int_sub(a, b) {
  return make_int(a - b);
}
function float_sub(a, b) {
  return make_float(a - b);
}
function int_mul(a, b) {
  return make_int(a * b);
}
function float_mul(a, b) {
  return make_float(a * b);
}

export function op_add(a, b) {
  if (typeof a === 'number' && typeof b === 'number') {
    return make_int(a + b);
  }
  if (a === INVALID || b === INVALID) {
    return INVALID;
  }
  if (typeof a === 'string' || typeof b === 'string') {
    return bounded_string(to_string(a) + to_string(b));
  }
  return arithmetic(a, b, int_add, float_add);
}

export function op_sub(a, b) {
  if (typeof a === 'number' && typeof b === 'number') {
    return make_int(a - b);
  }
  return arithmetic(a, b, int_sub, float_sub);
}

export function op_mul(a, b) {
  return arithmetic(a, b, int_mul, float_mul);
}

// The "/" operator always works in floating point.
export function op_div(a, b) {
  if (a === INVALID || b === INVALID) {
    return INVALID;
  }
  var fa = to_float(a);
  var fb = to_float(b);
  if (fa === null || fb === null || fb === 0) {
    return INVALID;
  }
  return make_float(fa / fb);
}

// Operators that take integers only; a floating-point operand cannot become an integer.
export function integer_op(a, b, op) {
  var ia = to_int(a);
  var ib = to_int(b);
  if (ia === null || ib === null || a instanceof WmlsFloat || b instanceof WmlsFloat) {
    return INVALID;
  }
  return op(ia, ib);
}

export function int_idiv(a, b) {
  return b === 0 ? INVALID : make_int(Math.trunc(a / b));
}
export function int_rem(a, b) {
  return b === 0 ? INVALID : (a % b) | 0;
}
export function int_and(a, b) {
  return a & b;
}
export function int_or(a, b) {
  return a | b;
}
export function int_xor(a, b) {
  return a ^ b;
}
export function int_lshift(a, b) {
  return a << b;
}
export function int_rsshift(a, b) {
  return a >> b;
}
export function int_rszshift(a, b) {
  return (a >>> b) | 0;
}

export function op_negate(a) {
  var i = to_int(a);
  if (i !== null && !(a instanceof WmlsFloat)) {
    return make_int(-i);
  }
  var f = to_float(a);
  return f === null ? INVALID : make_float(-f);
}

export function op_bit_not(a) {
  var i = to_int(a);
  return i === null || a instanceof WmlsFloat ? INVALID : ~i;
}

// Comparison: as strings when either operand is a string, otherwise as integers, otherwise as
// floating-point numbers. Gives -1, 0 or 1, or null when either operand is invalid.
export function compare(a, b) {
  if (typeof a === 'number' && typeof b === 'number') {
    return a < b ? -1 : a > b ? 1 : 0;
  }
  if (a === INVALID || b === INVALID) {
    return null;
  }
  if (typeof a === 'string' || typeof b === 'string') {
    var sa = to_string(a);
    var sb = to_string(b);
    return sa < sb ? -1 : sa > sb ? 1 : 0;
  }
  var fa = to_float(a);
  var fb = to_float(b);
  return fa < fb ? -1 : fa > fb ? 1 : 0;
}

// A short, stable description of a value, for results handed back to the host and for tests:
// "integer:3", "float:3.5", "string:abc", "boolean:true" or "invalid".
export function describe(v) {
  var names = ['integer', 'float', 'string', 'boolean'];
  var code = type_code(v);
  return code === 4 ? 'invalid' : names[code] + ':' + to_string(v);
}
