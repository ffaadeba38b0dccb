// The compiled form of WMLScript units: writing it (for the compiler) and reading and verifying
// it (for every unit that runs). Start at decode_unit, which gives the unit the machine runs.
//
// Layout: version byte, code size, constant pool (count, character set, typed constants),
// pragma pool, function pool (count, name table of the extern functions, then each function's
// argument count, local count, code size and code). Multi-byte integers are big-endian groups of
// seven bits with the high bit set on every group but the last.

import { INVALID, WmlsError, WmlsFloat, make_float } from './values.js';
import { LIBRARIES } from './libraries.js';
import { value_bytes } from './memory.js';
import { TEXTS } from './texts.js';

// Every instruction of the compiled form, the one description the compiler, the verifier and the
// translator read: name, opcode, how many low bits of the opcode hold its first operand (the
// short forms), the operands that follow it ('b' one byte, 'w' two bytes high first), and the
// values it takes from and gives to the operand stack. CALLS in "pops" stands for the called
// function's argument count; null marks the short-circuit operators, which give one value or two.
export var CALLS = -1;
var INSTRUCTION_ROWS = [
  ['JUMP_FW_S', 0x80, 5, '', 0, 0],
  ['JUMP_BW_S', 0xa0, 5, '', 0, 0],
  ['TJUMP_FW_S', 0xc0, 5, '', 1, 0],
  ['LOAD_VAR_S', 0xe0, 5, '', 0, 1],
  ['STORE_VAR_S', 0x40, 4, '', 1, 0],
  ['LOAD_CONST_S', 0x50, 4, '', 0, 1],
  ['CALL_S', 0x60, 3, '', CALLS, 1],
  ['CALL_LIB_S', 0x68, 3, 'b', CALLS, 1],
  ['INCR_VAR_S', 0x70, 3, '', 0, 0],
  ['JUMP_FW', 0x01, 0, 'b', 0, 0],
  ['JUMP_FW_W', 0x02, 0, 'w', 0, 0],
  ['JUMP_BW', 0x03, 0, 'b', 0, 0],
  ['JUMP_BW_W', 0x04, 0, 'w', 0, 0],
  ['TJUMP_FW', 0x05, 0, 'b', 1, 0],
  ['TJUMP_FW_W', 0x06, 0, 'w', 1, 0],
  ['TJUMP_BW', 0x07, 0, 'b', 1, 0],
  ['TJUMP_BW_W', 0x08, 0, 'w', 1, 0],
  ['CALL', 0x09, 0, 'b', CALLS, 1],
  ['CALL_LIB', 0x0a, 0, 'bb', CALLS, 1],
  ['CALL_LIB_W', 0x0b, 0, 'bw', CALLS, 1],
  ['CALL_URL', 0x0c, 0, 'bbb', CALLS, 1],
  ['CALL_URL_W', 0x0d, 0, 'wwb', CALLS, 1],
  ['LOAD_VAR', 0x0e, 0, 'b', 0, 1],
  ['STORE_VAR', 0x0f, 0, 'b', 1, 0],
  ['INCR_VAR', 0x10, 0, 'b', 0, 0],
  ['DECR_VAR', 0x11, 0, 'b', 0, 0],
  ['LOAD_CONST', 0x12, 0, 'b', 0, 1],
  ['LOAD_CONST_W', 0x13, 0, 'w', 0, 1],
  ['CONST_0', 0x14, 0, '', 0, 1],
  ['CONST_1', 0x15, 0, '', 0, 1],
  ['CONST_M1', 0x16, 0, '', 0, 1],
  ['CONST_ES', 0x17, 0, '', 0, 1],
  ['CONST_INVALID', 0x18, 0, '', 0, 1],
  ['CONST_TRUE', 0x19, 0, '', 0, 1],
  ['CONST_FALSE', 0x1a, 0, '', 0, 1],
  ['INCR', 0x1b, 0, '', 1, 1],
  ['DECR', 0x1c, 0, '', 1, 1],
  ['ADD_ASG', 0x1d, 0, 'b', 1, 0],
  ['SUB_ASG', 0x1e, 0, 'b', 1, 0],
  ['UMINUS', 0x1f, 0, '', 1, 1],
  ['ADD', 0x20, 0, '', 2, 1],
  ['SUB', 0x21, 0, '', 2, 1],
  ['MUL', 0x22, 0, '', 2, 1],
  ['DIV', 0x23, 0, '', 2, 1],
  ['IDIV', 0x24, 0, '', 2, 1],
  ['REM', 0x25, 0, '', 2, 1],
  ['B_AND', 0x26, 0, '', 2, 1],
  ['B_OR', 0x27, 0, '', 2, 1],
  ['B_XOR', 0x28, 0, '', 2, 1],
  ['B_NOT', 0x29, 0, '', 1, 1],
  ['B_LSHIFT', 0x2a, 0, '', 2, 1],
  ['B_RSSHIFT', 0x2b, 0, '', 2, 1],
  ['B_RSZSHIFT', 0x2c, 0, '', 2, 1],
  ['EQ', 0x2d, 0, '', 2, 1],
  ['LE', 0x2e, 0, '', 2, 1],
  ['LT', 0x2f, 0, '', 2, 1],
  ['GE', 0x30, 0, '', 2, 1],
  ['GT', 0x31, 0, '', 2, 1],
  ['NE', 0x32, 0, '', 2, 1],
  ['NOT', 0x33, 0, '', 1, 1],
  ['SCAND', 0x34, 0, '', null, null],
  ['SCOR', 0x35, 0, '', null, null],
  ['TOBOOL', 0x36, 0, '', 1, 1],
  ['POP', 0x37, 0, '', 1, 0],
  ['TYPEOF', 0x38, 0, '', 1, 1],
  ['ISVALID', 0x39, 0, '', 1, 1],
  ['RETURN', 0x3a, 0, '', 1, 0],
  ['RETURN_ES', 0x3b, 0, '', 0, 0],
  ['DEBUG', 0x3c, 0, '', 0, 0]
];

// OP: opcode by name (a short form's with its low bits clear). INSTRUCTIONS: the description by
// that opcode. INSTRUCTION_AT: the description of every byte that starts an instruction.
export var OP = {};
export var INSTRUCTIONS = [];
export var INSTRUCTION_AT = [];
INSTRUCTION_ROWS.forEach(function (row) {
  var entry = {
    name: row[0],
    opcode: row[1],
    small: row[2],
    operands: row[3],
    pops: row[4],
    pushes: row[5]
  };
  // Each operand's bytes after the opcode (none for one in the opcode's low bits) and bound.
  entry.widths = [];
  entry.limits = [];
  if (entry.small > 0) {
    entry.widths.push(0);
    entry.limits.push(1 << entry.small);
  }
  for (var i = 0; i < entry.operands.length; i++) {
    entry.widths.push(entry.operands[i] === 'w' ? 2 : 1);
    entry.limits.push(entry.operands[i] === 'w' ? 65536 : 256);
  }
  entry.length = entry.widths.reduce(function (sum, w) {
    return sum + w;
  }, 1);
  OP[entry.name] = entry.opcode;
  INSTRUCTIONS[entry.opcode] = entry;
  for (var low = 0; low < 1 << entry.small; low++) INSTRUCTION_AT[entry.opcode | low] = entry;
});

// Whether the instruction opcode can hold the operands a, b and c: those it has within their
// bounds, the others undefined.
export function fits(opcode, a, b, c) {
  var limits = INSTRUCTIONS[opcode].limits;
  var n = limits.length;
  return (
    (n > 0 ? a >= 0 && a < limits[0] : a === undefined) &&
    (n > 1 ? b >= 0 && b < limits[1] : b === undefined) &&
    (n > 2 ? c >= 0 && c < limits[2] : c === undefined)
  );
}

// Appends to code the instruction opcode with its operands a, b and c (those it has).
export function encode_instruction(code, opcode, a, b, c) {
  var entry = INSTRUCTIONS[opcode];
  if (!fits(opcode, a, b, c))
    throw new WmlsError('compile', TEXTS.compiler_bug(entry.name + ' cannot hold its operands'));
  code.push(entry.small > 0 ? opcode | a : opcode);
  var widths = entry.widths;
  for (var k = 0; k < widths.length; k++) {
    var v = k === 0 ? a : k === 1 ? b : c;
    if (widths[k] === 2) code.push(v >> 8);
    if (widths[k] > 0) code.push(v & 0xff);
  }
}

// The machine runs a decoded form: every instruction becomes one operation code below and up to
// three operands, with jump targets turned into instruction numbers.
export var VM = {
  JUMP: 1,
  TJUMP: 2,
  CALL: 3,
  CALL_LIB: 4,
  CALL_URL: 5,
  LOAD_VAR: 6,
  STORE_VAR: 7,
  INCR_VAR: 8,
  DECR_VAR: 9,
  PUSH: 10,
  ADD_ASG: 11,
  SUB_ASG: 12,
  SIMPLE: 13,
  RETURN: 14
};

// The description of the instruction the machine's form holds at "at" (of the form it came from,
// or of one that uses the operand stack alike).
export function decoded_instruction(program, at) {
  var v = program.a1[at];
  switch (program.ops[at]) {
    case VM.JUMP:
      return INSTRUCTIONS[OP.JUMP_FW];
    case VM.TJUMP:
      return INSTRUCTIONS[OP.TJUMP_FW];
    case VM.CALL:
      return INSTRUCTIONS[OP.CALL];
    case VM.CALL_LIB:
      return INSTRUCTIONS[OP.CALL_LIB];
    case VM.CALL_URL:
      return INSTRUCTIONS[OP.CALL_URL];
    case VM.LOAD_VAR:
      return INSTRUCTIONS[OP.LOAD_VAR];
    case VM.STORE_VAR:
      return INSTRUCTIONS[OP.STORE_VAR];
    case VM.INCR_VAR:
      return INSTRUCTIONS[OP.INCR_VAR];
    case VM.DECR_VAR:
      return INSTRUCTIONS[OP.DECR_VAR];
    case VM.PUSH:
      return INSTRUCTIONS[OP.LOAD_CONST];
    case VM.ADD_ASG:
      return INSTRUCTIONS[OP.ADD_ASG];
    case VM.SUB_ASG:
      return INSTRUCTIONS[OP.SUB_ASG];
    case VM.RETURN:
      return INSTRUCTIONS[v === 1 ? OP.RETURN_ES : OP.RETURN];
    default:
      return INSTRUCTIONS[v];
  }
}

var CONSTANT_INT8 = 0,
  CONSTANT_INT16 = 1,
  CONSTANT_INT32 = 2,
  CONSTANT_FLOAT32 = 3;
var CONSTANT_UTF8 = 4,
  CONSTANT_EMPTY = 5,
  CONSTANT_EXTERNAL = 6;
export var PRAGMA_ACCESS_DOMAIN = 0,
  PRAGMA_ACCESS_PATH = 1,
  PRAGMA_USER_AGENT = 2,
  PRAGMA_USER_AGENT_SCHEME = 3;
export var CHARSET_UTF8 = 106;
// A string constant longer than this many bytes (in UTF-8, as the compiled unit holds it) is
// refused by the compiler and by the decoder alike, before it is built: far longer than any
// deck's script needs, and short enough that reading one costs little.
export var MAX_LITERAL_BYTES = 64 * 1024;

// The bound as the messages give it, in KiB.
export var MAX_LITERAL_KIB = MAX_LITERAL_BYTES / 1024;

// A unit is written into a plain array of bytes, b, whose length so far is n: each helper writes
// at n and gives the length after what it wrote.

// Writes v as a multi-byte integer, its highest group first.
function put_mb(b, n, v) {
  var divisor = 1;
  while (v / divisor >= 128) divisor *= 128;
  for (; divisor >= 1; divisor /= 128) {
    var group = Math.floor(v / divisor) & 0x7f;
    b[n++] = divisor === 1 ? group : group | 0x80;
  }
  return n;
}

// The code point of s at i for UTF-8: a lone surrogate (from a \\uD800 escape) has no UTF-8 form
// and becomes U+FFFD.
function utf8_code_point(s, i) {
  var c = s.codePointAt(i);
  return c < 0xd800 || (c >= 0xe000 && c <= 0xffff) || c > 0xffff ? c : 0xfffd;
}

// Writes the string s in UTF-8, its length in bytes first; fails for a string longer than a
// string constant may be.
function put_string(b, n, s) {
  var length = 0;
  var i, c;
  for (i = 0; i < s.length; i++) {
    c = s.charCodeAt(i);
    if (c < 0x80) length++;
    else {
      c = utf8_code_point(s, i);
      if (c > 0xffff) i++;
      length += c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
    }
  }
  if (length > MAX_LITERAL_BYTES)
    throw new WmlsError('compile', TEXTS.string_too_long(MAX_LITERAL_KIB));
  n = put_mb(b, n, length);
  for (i = 0; i < s.length; i++) {
    c = s.charCodeAt(i);
    if (c < 0x80) {
      b[n++] = c;
      continue;
    }
    c = utf8_code_point(s, i);
    if (c > 0xffff) i++;
    if (c < 0x800) {
      b[n++] = 0xc0 | (c >> 6);
    } else if (c < 0x10000) {
      b[n++] = 0xe0 | (c >> 12);
      b[n++] = 0x80 | ((c >> 6) & 63);
    } else {
      b[n++] = 0xf0 | (c >> 18);
      b[n++] = 0x80 | ((c >> 12) & 63);
      b[n++] = 0x80 | ((c >> 6) & 63);
    }
    b[n++] = 0x80 | (c & 63);
  }
  return n;
}

// Strict UTF-8: an ill-formed string constant makes the unit fail verification.
export function utf8_decode(bytes, start, end) {
  var out = '';
  for (var i = start; i < end;) {
    var b = bytes[i];
    var need =
      b < 0x80
        ? 0
        : b >= 0xc2 && b < 0xe0
          ? 1
          : b >= 0xe0 && b < 0xf0
            ? 2
            : b >= 0xf0 && b < 0xf5
              ? 3
              : -1;
    if (need < 0 || i + need >= end) return null;
    var c = need === 0 ? b : b & (0x3f >> need);
    for (var k = 1; k <= need; k++) {
      var next = bytes[i + k];
      if ((next & 0xc0) !== 0x80) return null;
      c = (c << 6) | (next & 0x3f);
    }
    if (
      (need === 2 && (c < 0x800 || (c >= 0xd800 && c < 0xe000))) ||
      (need === 3 && (c < 0x10000 || c > 0x10ffff))
    ) {
      return null;
    }
    out += String.fromCodePoint(c);
    i += need + 1;
  }
  return out;
}

// Writes a unit from the compiler's description: constants (numbers, WmlsFloat, strings),
// pragmas ({type, indexes}), functions ({args, locals, code}) and the extern name table.
export function encode_unit(unit) {
  var b = [];
  var n = put_mb(b, 0, unit.constants.length);
  n = put_mb(b, n, CHARSET_UTF8);
  for (var i = 0; i < unit.constants.length; i++) {
    var c = unit.constants[i];
    var number = typeof c === 'number';
    if (number && c >= -128 && c <= 127) {
      b[n++] = CONSTANT_INT8;
      b[n++] = c & 0xff;
    } else if (number && c >= -32768 && c <= 32767) {
      b[n++] = CONSTANT_INT16;
      b[n++] = (c >> 8) & 0xff;
      b[n++] = c & 0xff;
    } else if (number || c instanceof WmlsFloat) {
      // Four bytes, high first: the integer, or the float's single-precision bits.
      var bits = c;
      if (!number) {
        var view = new DataView(new ArrayBuffer(4));
        view.setFloat32(0, c.v);
        bits = view.getUint32(0);
      }
      b[n++] = number ? CONSTANT_INT32 : CONSTANT_FLOAT32;
      b[n++] = (bits >>> 24) & 0xff;
      b[n++] = (bits >>> 16) & 0xff;
      b[n++] = (bits >>> 8) & 0xff;
      b[n++] = bits & 0xff;
    } else if (c === '') {
      b[n++] = CONSTANT_EMPTY;
    } else {
      b[n++] = CONSTANT_UTF8;
      n = put_string(b, n, c);
    }
  }
  n = put_mb(b, n, unit.pragmas.length);
  for (var p = 0; p < unit.pragmas.length; p++) {
    var pragma = unit.pragmas[p];
    b[n++] = pragma.type;
    for (var k = 0; k < pragma.indexes.length; k++) n = put_mb(b, n, pragma.indexes[k]);
  }
  b[n++] = unit.functions.length;
  b[n++] = unit.names.length;
  for (var e = 0; e < unit.names.length; e++) {
    var name = unit.names[e].name;
    b[n++] = unit.names[e].index;
    b[n++] = name.length;
    for (var at = 0; at < name.length; at++) b[n++] = name.charCodeAt(at) & 0xff;
  }
  for (var f = 0; f < unit.functions.length; f++) {
    var code = unit.functions[f].code;
    b[n++] = unit.functions[f].args;
    b[n++] = unit.functions[f].locals;
    n = put_mb(b, n, code.length);
    for (var x = 0; x < code.length; x++) b[n++] = code[x];
  }
  // The version and the size of what follows, then the rest.
  var head = [0x01];
  var start = put_mb(head, 1, n);
  var out = new Uint8Array(start + n);
  out.set(head);
  out.set(b, start);
  return out;
}

function ByteReader(bytes) {
  this.bytes = bytes;
  this.pos = 0;
}
ByteReader.prototype.fail = function (what) {
  throw new WmlsError('verify', TEXTS.damaged(what));
};
ByteReader.prototype.need = function (n, what) {
  if (this.pos + n > this.bytes.length) this.fail(TEXTS.runs_past_end(what));
};
ByteReader.prototype.u8 = function (what) {
  this.need(1, what);
  return this.bytes[this.pos++];
};
ByteReader.prototype.u16 = function (what) {
  this.need(2, what);
  var v = (this.bytes[this.pos] << 8) | this.bytes[this.pos + 1];
  this.pos += 2;
  return v;
};
ByteReader.prototype.u32 = function (what) {
  var high = this.u16(what);
  return ((high << 16) | this.u16(what)) >>> 0;
};
ByteReader.prototype.mb = function (what) {
  var v = 0;
  for (var n = 0; n < 5; n++) {
    var b = this.u8(what);
    v = v * 128 + (b & 0x7f);
    if ((b & 0x80) === 0) return v;
  }
  this.fail(TEXTS.not_a_number(what));
};

// Single-byte character sets the machine can read besides UTF-8.
function decode_external_string(bytes, start, end, charset) {
  if (charset !== 3 && charset !== 4) return null;
  var out = '';
  for (var i = start; i < end; i++) {
    if (charset === 3 && bytes[i] > 0x7f) return null;
    out += String.fromCharCode(bytes[i]);
  }
  return out;
}

function read_constants(r) {
  var count = r.mb(TEXTS.part.constant_count);
  var charset = r.mb(TEXTS.part.charset);
  var constants = [];
  for (var i = 0; i < count; i++) {
    var type = r.u8(TEXTS.part.constant);
    if (type === CONSTANT_INT8) {
      constants.push((r.u8(TEXTS.part.constant) << 24) >> 24);
    } else if (type === CONSTANT_INT16) {
      constants.push((r.u16(TEXTS.part.constant) << 16) >> 16);
    } else if (type === CONSTANT_INT32) {
      constants.push(r.u32(TEXTS.part.constant) | 0);
    } else if (type === CONSTANT_FLOAT32) {
      var view = new DataView(new ArrayBuffer(4));
      view.setUint32(0, r.u32(TEXTS.part.constant));
      var f = make_float(view.getFloat32(0));
      if (f === INVALID) r.fail(TEXTS.constant_not_finite(i));
      constants.push(f);
    } else if (type === CONSTANT_UTF8 || type === CONSTANT_EXTERNAL) {
      var size = r.mb(TEXTS.part.string_constant);
      if (size > MAX_LITERAL_BYTES) r.fail(TEXTS.constant_too_long(i, MAX_LITERAL_KIB));
      r.need(size, TEXTS.part.string_constant);
      var text =
        type === CONSTANT_UTF8
          ? utf8_decode(r.bytes, r.pos, r.pos + size)
          : decode_external_string(r.bytes, r.pos, r.pos + size, charset);
      if (text === null) r.fail(TEXTS.constant_not_text(i));
      r.pos += size;
      constants.push(text);
    } else if (type === CONSTANT_EMPTY) {
      constants.push('');
    } else {
      r.fail(TEXTS.constant_unknown_type(i, type));
    }
  }
  return constants;
}

function read_pragmas(r, constants) {
  var count = r.mb(TEXTS.part.pragma_count);
  var pragmas = { access_domain: null, access_path: null, meta: [] };
  function string_at(what) {
    var index = r.mb(what);
    if (index >= constants.length || typeof constants[index] !== 'string') {
      r.fail(TEXTS.not_a_string_constant(what));
    }
    return constants[index];
  }
  for (var i = 0; i < count; i++) {
    var type = r.u8(TEXTS.part.pragma);
    if (type === PRAGMA_ACCESS_DOMAIN || type === PRAGMA_ACCESS_PATH) {
      var key = type === PRAGMA_ACCESS_DOMAIN ? 'access_domain' : 'access_path';
      if (pragmas[key] !== null) r.fail(TEXTS.access_twice);
      pragmas[key] = string_at(TEXTS.part.access_pragma);
    } else if (type === PRAGMA_USER_AGENT || type === PRAGMA_USER_AGENT_SCHEME) {
      var meta = {
        name: string_at(TEXTS.part.meta_pragma),
        content: string_at(TEXTS.part.meta_pragma)
      };
      if (type === PRAGMA_USER_AGENT_SCHEME) meta.scheme = string_at(TEXTS.part.meta_pragma);
      pragmas.meta.push(meta);
    } else {
      r.fail(TEXTS.pragma_unknown_type(i, type));
    }
  }
  return pragmas;
}

var NAME_PATTERN = /^[A-Za-z_][A-Za-z0-9_]*$/;

function read_function_pool(r, unit) {
  var count = r.u8(TEXTS.part.function_count);
  if (count === 0) r.fail(TEXTS.no_functions);
  var name_count = r.u8(TEXTS.part.function_name_count);
  unit.names = Object.create(null);
  for (var i = 0; i < name_count; i++) {
    var index = r.u8(TEXTS.part.function_name_table);
    var length = r.u8(TEXTS.part.function_name_table);
    r.need(length, TEXTS.part.function_name);
    var name = String.fromCharCode.apply(null, r.bytes.slice(r.pos, r.pos + length));
    r.pos += length;
    if (index >= count) r.fail(TEXTS.name_past_last(name));
    if (!NAME_PATTERN.test(name)) r.fail(TEXTS.name_not_identifier);
    if (unit.names[name] !== undefined) r.fail(TEXTS.name_twice(name));
    unit.names[name] = index;
  }
  unit.functions = [];
  for (var f = 0; f < count; f++) {
    var args = r.u8(TEXTS.part.function_header);
    var locals = r.u8(TEXTS.part.function_header);
    if (args + locals > 255) r.fail(TEXTS.function_too_many_variables(f));
    var size = r.mb(TEXTS.part.function_size);
    r.need(size, TEXTS.function_part(f));
    unit.functions.push({ args: args, locals: locals, code: r.bytes.slice(r.pos, r.pos + size) });
    r.pos += size;
  }
}

// Reads and verifies a compiled unit (an array or typed array of bytes) and returns the unit
// the machine runs; throws a WmlsError of kind "verify" naming the first fault it finds.
export function decode_unit(bytes) {
  var r = new ByteReader(bytes);
  var version = r.u8(TEXTS.part.version);
  if (version !== 0x01 && version !== 0x02) {
    r.fail(TEXTS.bad_version((version >> 4) + 1 + '.' + (version & 15)));
  }
  var size = r.mb(TEXTS.part.code_size);
  if (size !== bytes.length - r.pos) r.fail(TEXTS.size_mismatch(size, bytes.length - r.pos));
  var unit = {};
  unit.constants = read_constants(r);
  unit.pragmas = read_pragmas(r, unit.constants);
  read_function_pool(r, unit);
  if (r.pos !== bytes.length) r.fail(TEXTS.bytes_after_functions);
  unit.functions.forEach(function (f, index) {
    f.program = verify_function(f, index, unit);
  });
  unit.memory_bytes = unit_memory_bytes(unit, bytes.length);
  return unit;
}

// What a decoded unit holds, for the memory budget of the run that loads it: its bytes, its
// constants and, for every instruction, the five slots of the machine's form.
function unit_memory_bytes(unit, size) {
  var total = size;
  unit.constants.forEach(function (c) {
    total += value_bytes(c);
  });
  unit.functions.forEach(function (f) {
    total += f.program.ops.length * 5 * 8;
  });
  return total;
}

// Checks one function's code and turns it into the machine's form: every instruction within the
// function, every jump onto an instruction, every variable, constant, function and library
// index in range.
function verify_function(f, findex, unit) {
  var code = f.code;
  var variables = f.args + f.locals;
  var starts = [];
  var index_of = new Int32Array(code.length + 1).fill(-1);
  var ops = [],
    a1 = [],
    a2 = [],
    a3 = [];
  var jumps = [];
  function fail(pc, what) {
    throw new WmlsError('verify', TEXTS.damaged(TEXTS.in_function(findex, pc, what)));
  }
  var pc = 0;
  var at = 0;
  // The helpers read the instruction at "at", whose operands follow "pc".
  function operand(n) {
    if (pc + n > code.length) fail(at, TEXTS.instruction_past_function);
    var v = 0;
    for (var k = 0; k < n; k++) v = v * 256 + code[pc++];
    return v;
  }
  function variable(v) {
    if (v >= variables) fail(at, TEXTS.no_variable(v));
    return v;
  }
  function constant(c) {
    if (c >= unit.constants.length) fail(at, TEXTS.no_constant(c));
    return unit.constants[c];
  }
  function jump(kind, forward, offset) {
    var target = forward ? pc + offset : at - offset;
    jumps.push({ at: at, target: target, instruction: ops.length });
    emit(kind, 0);
  }
  function emit(o, x, y, z) {
    index_of[at] = ops.length;
    starts.push(at);
    ops.push(o);
    a1.push(x);
    a2.push(y === undefined ? 0 : y);
    a3.push(z === undefined ? 0 : z);
  }
  while (pc < code.length) {
    at = pc;
    var op = code[pc++];
    var entry = INSTRUCTION_AT[op];
    if (entry === undefined) fail(at, TEXTS.unknown_instruction(op));
    // n: the operands, a short form's low bits first.
    var n = [];
    if (entry.small > 0) n.push(op & ((1 << entry.small) - 1));
    for (var k = n.length; k < entry.widths.length; k++) n.push(operand(entry.widths[k]));
    switch (entry.opcode) {
      case OP.JUMP_FW_S:
      case OP.JUMP_FW:
      case OP.JUMP_FW_W:
        jump(VM.JUMP, true, n[0]);
        break;
      case OP.JUMP_BW_S:
      case OP.JUMP_BW:
      case OP.JUMP_BW_W:
        jump(VM.JUMP, false, n[0]);
        break;
      case OP.TJUMP_FW_S:
      case OP.TJUMP_FW:
      case OP.TJUMP_FW_W:
        jump(VM.TJUMP, true, n[0]);
        break;
      case OP.TJUMP_BW:
      case OP.TJUMP_BW_W:
        jump(VM.TJUMP, false, n[0]);
        break;
      case OP.CALL_S:
      case OP.CALL:
        if (n[0] >= unit.functions.length) fail(at, TEXTS.no_function(n[0]));
        emit(VM.CALL, n[0]);
        break;
      case OP.CALL_LIB_S:
      case OP.CALL_LIB:
      case OP.CALL_LIB_W: {
        var library = LIBRARIES[n[1]];
        if (!library || !library.functions[n[0]]) fail(at, TEXTS.no_library_function(n[1], n[0]));
        emit(VM.CALL_LIB, n[1], n[0]);
        break;
      }
      case OP.CALL_URL:
      case OP.CALL_URL_W: {
        var url = constant(n[0]);
        var name = constant(n[1]);
        if (typeof url !== 'string' || typeof name !== 'string')
          fail(at, TEXTS.external_needs_strings);
        if (!NAME_PATTERN.test(name)) fail(at, TEXTS.external_names_no_function);
        emit(VM.CALL_URL, url, name, n[2]);
        break;
      }
      case OP.LOAD_VAR_S:
      case OP.LOAD_VAR:
        emit(VM.LOAD_VAR, variable(n[0]));
        break;
      case OP.STORE_VAR_S:
      case OP.STORE_VAR:
        emit(VM.STORE_VAR, variable(n[0]));
        break;
      case OP.INCR_VAR_S:
      case OP.INCR_VAR:
        emit(VM.INCR_VAR, variable(n[0]));
        break;
      case OP.DECR_VAR:
        emit(VM.DECR_VAR, variable(n[0]));
        break;
      case OP.LOAD_CONST_S:
      case OP.LOAD_CONST:
      case OP.LOAD_CONST_W:
        emit(VM.PUSH, constant(n[0]));
        break;
      case OP.CONST_0:
        emit(VM.PUSH, 0);
        break;
      case OP.CONST_1:
        emit(VM.PUSH, 1);
        break;
      case OP.CONST_M1:
        emit(VM.PUSH, -1);
        break;
      case OP.CONST_ES:
        emit(VM.PUSH, '');
        break;
      case OP.CONST_INVALID:
        emit(VM.PUSH, INVALID);
        break;
      case OP.CONST_TRUE:
        emit(VM.PUSH, true);
        break;
      case OP.CONST_FALSE:
        emit(VM.PUSH, false);
        break;
      case OP.ADD_ASG:
        emit(VM.ADD_ASG, variable(n[0]));
        break;
      case OP.SUB_ASG:
        emit(VM.SUB_ASG, variable(n[0]));
        break;
      case OP.RETURN:
        emit(VM.RETURN, 0);
        break;
      case OP.RETURN_ES:
        emit(VM.RETURN, 1);
        break;
      default:
        emit(VM.SIMPLE, op);
    }
  }
  // A function that ends without a return gives the empty string, like an explicit one.
  index_of[code.length] = ops.length;
  ops.push(VM.RETURN);
  a1.push(1);
  a2.push(0);
  a3.push(0);
  starts.push(code.length);
  var landed = new Uint8Array(ops.length);
  jumps.forEach(function (j) {
    if (j.target < 0 || j.target > code.length || index_of[j.target] < 0) {
      fail(j.at, TEXTS.jump_outside);
    }
    a1[j.instruction] = index_of[j.target];
    landed[index_of[j.target]] = 1;
  });
  // translated: the register code the machine runs instead (see translate.js), made when the function
  // is first entered; null when it runs in the instruction loop. registers: what a new frame of
  // the function starts with, made then too (see frame_registers in machine.js).
  var program = {
    ops: ops,
    a1: a1,
    a2: a2,
    a3: a3,
    starts: starts,
    translated: undefined,
    registers: null,
    depth: null,
    deepest: 0
  };
  verify_stack(program, landed, unit, fail);
  return program;
}

// Whether the machine's instruction at "at" is a short-circuit operator (SCAND or SCOR).
export function is_short_circuit(program, at) {
  return (
    program.ops[at] === VM.SIMPLE && (program.a1[at] === OP.SCAND || program.a1[at] === OP.SCOR)
  );
}

// How many values the machine's instruction at "at" takes from the operand stack (the
// instruction table's count, with a call's taken from what it calls).
function values_taken(program, at, unit) {
  var pops = decoded_instruction(program, at).pops;
  if (pops !== CALLS) return pops;
  switch (program.ops[at]) {
    case VM.CALL:
      return unit.functions[program.a1[at]].args;
    case VM.CALL_LIB:
      return LIBRARIES[program.a1[at]].functions[program.a2[at]][1];
    default:
      return program.a3[at];
  }
}

// Proves that no instruction of the function can run the operand stack below the frame's own
// values, and that the stack has one depth before each instruction on every path that reaches it;
// records that depth (-1 where no path leads) in program.depth and the deepest the stack gets in
// program.deepest. A short-circuit operator leaves one value to go on with or two to jump with,
// so it must be followed by the conditional jump that takes the second, which nothing else may
// jump to: then the jump lands with the depth the operator had before it, and the next
// instruction runs one below it.
function verify_stack(program, landed, unit, fail) {
  var ops = program.ops,
    a1 = program.a1,
    starts = program.starts;
  var depth = new Int32Array(ops.length).fill(-1);
  var deepest = 0;
  var work = [];
  for (var i = 0; i < ops.length; i++) {
    if (is_short_circuit(program, i) && (ops[i + 1] !== VM.TJUMP || landed[i + 1] === 1)) {
      fail(starts[i], TEXTS.short_circuit_alone);
    }
  }
  function reach(at, d) {
    if (depth[at] === -1) {
      depth[at] = d;
      work.push(at);
    } else if (depth[at] !== d) {
      fail(starts[at], TEXTS.depths_disagree(depth[at], d));
    }
  }
  reach(0, 0);
  while (work.length > 0) {
    var at = work.pop();
    var d = depth[at];
    var op = ops[at];
    var entry = decoded_instruction(program, at);
    // A short-circuit operator takes one value and gives one, or two for a moment.
    var taken = entry.pops === null ? 1 : values_taken(program, at, unit);
    var after = d - taken + (entry.pushes === null ? 1 : entry.pushes);
    if (taken > d) fail(starts[at], TEXTS.stack_underflow(entry.name, taken, d));
    deepest = Math.max(deepest, after, entry.pushes === null ? d + 1 : 0);
    if (op === VM.JUMP || op === VM.TJUMP)
      reach(a1[at], at > 0 && is_short_circuit(program, at - 1) ? after + 1 : after);
    if (op !== VM.JUMP && op !== VM.RETURN) reach(at + 1, after);
  }
  program.depth = depth;
  program.deepest = deepest;
}

// A comparison as the mask of the outcomes it holds true for (less 1, equal 2, greater 4), by
// its operator, and the operator by its mask.
export var COMPARISON_MASKS = [];
export var COMPARISON_OPERATORS = [];
[
  [OP.LT, 1],
  [OP.LE, 3],
  [OP.EQ, 2],
  [OP.GE, 6],
  [OP.GT, 4],
  [OP.NE, 5]
].forEach(function (pair) {
  COMPARISON_MASKS[pair[0]] = pair[1];
  COMPARISON_OPERATORS[pair[1]] = pair[0];
});
