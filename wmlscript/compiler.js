// The WMLScript compiler: source text to the compiled unit format, which the machine then reads
// back through the same decoder and verifier as units compiled elsewhere. Start at
// compile_source; statements are generated while parsing, expressions through a small tree.

import { INVALID, WmlsError, WmlsFloat, make_float } from './values.js';
import {
  INSTRUCTIONS,
  OP,
  PRAGMA_ACCESS_DOMAIN,
  PRAGMA_ACCESS_PATH,
  PRAGMA_USER_AGENT,
  PRAGMA_USER_AGENT_SCHEME,
  encode_instruction,
  encode_unit,
  fits
} from './bytecode.js';
import { compile_error, tokenize } from './lexer.js';
import { find_library_function } from './libraries.js';
import { TEXTS } from './texts.js';

var MAX_FUNCTION_BYTES = 65535;

function Parser(text) {
  this.tokens = tokenize(text);
  this.i = 0;
  this.depth = 0;
}
// The parser never moves past the end token, so the current token always exists.
Parser.prototype.peek = function (ahead) {
  if (ahead === undefined) return this.tokens[this.i];
  return this.tokens[Math.min(this.i + ahead, this.tokens.length - 1)];
};
Parser.prototype.next = function () {
  var t = this.peek();
  if (this.i < this.tokens.length - 1) this.i++;
  return t;
};
Parser.prototype.is = function (value) {
  var t = this.tokens[this.i];
  return t.value === value && (t.type === 'punct' || t.type === 'keyword');
};
Parser.prototype.accept = function (value) {
  if (this.is(value)) {
    this.next();
    return true;
  }
  return false;
};
Parser.prototype.fail = function (message) {
  var t = this.peek();
  return compile_error(
    t.line,
    t.type === 'end' ? TEXTS.at_end(message) : TEXTS.near(message, JSON.stringify(String(t.value)))
  );
};
Parser.prototype.expect = function (value) {
  if (!this.accept(value)) throw this.fail(TEXTS.expected([value]));
};
Parser.prototype.name = function () {
  if (this.peek().type !== 'name') throw this.fail(TEXTS.expected_name);
  return this.next().value;
};
Parser.prototype.string = function () {
  if (this.peek().type !== 'string') throw this.fail(TEXTS.expected_string);
  return this.next().value;
};

// The unit being built: constant pool (deduplicated), pragmas, functions and their names.
function UnitBuilder() {
  this.constants = [];
  this.constant_keys = Object.create(null);
  this.pragmas = [];
  this.functions = [];
  this.function_index = Object.create(null);
  this.urls = Object.create(null);
  this.access_seen = false;
}
UnitBuilder.prototype.constant = function (value) {
  var key =
    (value instanceof WmlsFloat ? 'f' + value.v : typeof value === 'number' ? 'i' : 's') + value;
  if (this.constant_keys[key] === undefined) {
    if (this.constants.length >= 65535) throw new WmlsError('compile', TEXTS.too_many_constants);
    this.constant_keys[key] = this.constants.length;
    this.constants.push(value);
  }
  return this.constant_keys[key];
};

// The compiled unit of text, as bytes.
export function compile_source(text) {
  return compile_unit(text).bytes;
}

// Compiles text into {bytes, lines}: the compiled unit, and for each function (by index) the
// source line of each instruction by the offset where it starts (null at the other offsets), for
// tools that show the code beside its source.
export function compile_unit(text) {
  var parser = new Parser(text);
  var unit = new UnitBuilder();
  while (parser.is('use')) parse_pragma(parser, unit);
  var bodies = [];
  // Function names are known before any body is compiled, so calls may go forward.
  var start = parser.i;
  scan_function_names(parser, unit);
  parser.i = start;
  while (parser.peek().type !== 'end') bodies.push(parse_function(parser, unit));
  if (bodies.length === 0) throw compile_error(parser.peek().line, TEXTS.no_functions);
  var names = [];
  bodies.forEach(function (f, index) {
    if (f.extern) names.push({ index: index, name: f.name });
  });
  var bytes = encode_unit({
    constants: unit.constants,
    pragmas: unit.pragmas,
    functions: bodies,
    names: names
  });
  return {
    bytes: bytes,
    lines: bodies.map(function (f) {
      return f.lines;
    })
  };
}

function scan_function_names(parser, unit) {
  var depth = 0;
  var count = 0;
  while (parser.peek().type !== 'end') {
    var t = parser.next();
    if (t.type === 'punct' && t.value === '{') depth++;
    else if (t.type === 'punct' && t.value === '}') depth--;
    else if (
      depth === 0 &&
      t.type === 'keyword' &&
      t.value === 'function' &&
      parser.peek().type === 'name'
    ) {
      var name = parser.next().value;
      if (name.length > 255) throw compile_error(t.line, TEXTS.function_name_too_long);
      if (unit.function_index[name] !== undefined)
        throw compile_error(t.line, TEXTS.function_declared_twice(name));
      if (count >= 255) throw compile_error(t.line, TEXTS.too_many_functions);
      unit.function_index[name] = count++;
      var args = 0;
      if (parser.is('(')) {
        parser.next();
        while (!parser.is(')') && parser.peek().type !== 'end') {
          if (parser.next().type === 'name') args++;
        }
      }
      unit.functions.push({ name: name, args: args });
    }
  }
}

function parse_pragma(parser, unit) {
  parser.expect('use');
  var line = parser.peek().line;
  if (parser.accept('url')) {
    var name = parser.name();
    if (unit.urls[name] !== undefined) throw compile_error(line, TEXTS.url_declared_twice(name));
    unit.urls[name] = parser.string();
  } else if (parser.accept('access')) {
    if (unit.access_seen) throw compile_error(line, TEXTS.one_access_pragma);
    unit.access_seen = true;
    var any = false;
    if (parser.accept('domain')) {
      unit.pragmas.push({ type: PRAGMA_ACCESS_DOMAIN, indexes: [unit.constant(parser.string())] });
      any = true;
    }
    if (parser.accept('path')) {
      unit.pragmas.push({ type: PRAGMA_ACCESS_PATH, indexes: [unit.constant(parser.string())] });
      any = true;
    }
    if (!any) throw parser.fail(TEXTS.expected(['domain', 'path']));
  } else if (parser.accept('meta')) {
    var kind;
    if (parser.accept('name')) kind = 'name';
    else if (parser.accept('http')) {
      parser.expect('equiv');
      kind = 'http';
    } else if (parser.accept('user')) {
      parser.expect('agent');
      kind = 'agent';
    } else throw parser.fail(TEXTS.expected(['name', 'http equiv', 'user agent']));
    var property = parser.string();
    var content = parser.string();
    var scheme = parser.peek().type === 'string' ? parser.string() : null;
    // Only user-agent properties are meant for the phone; the others served the origin server.
    if (kind === 'agent') {
      var indexes = [unit.constant(property), unit.constant(content)];
      if (scheme !== null) indexes.push(unit.constant(scheme));
      unit.pragmas.push({
        type: scheme === null ? PRAGMA_USER_AGENT : PRAGMA_USER_AGENT_SCHEME,
        indexes: indexes
      });
    }
  } else {
    throw parser.fail(TEXTS.expected(['url', 'access', 'meta']));
  }
  parser.expect(';');
}

// The forms of an instruction, shortest first, for FunctionBuilder.shortest.
var LOAD_VAR_FORMS = [OP.LOAD_VAR_S, OP.LOAD_VAR];
var STORE_VAR_FORMS = [OP.STORE_VAR_S, OP.STORE_VAR];
var LOAD_CONST_FORMS = [OP.LOAD_CONST_S, OP.LOAD_CONST, OP.LOAD_CONST_W];
var INCR_VAR_FORMS = [OP.INCR_VAR_S, OP.INCR_VAR];
var DECR_VAR_FORMS = [OP.DECR_VAR];
var CALL_LIB_FORMS = [OP.CALL_LIB, OP.CALL_LIB_W];
var CALL_URL_FORMS = [OP.CALL_URL, OP.CALL_URL_W];

// One function's code buffer, its variables and its loop labels.
function FunctionBuilder(unit) {
  this.unit = unit;
  this.code = [];
  this.variables = Object.create(null);
  this.count = 0;
  this.loops = [];
  this.calls = [];
  // The source line the instructions emitted now come from, and that line by each offset where
  // an instruction starts.
  this.line = null;
  this.lines = [];
}
FunctionBuilder.prototype.declare = function (name, line) {
  if (this.variables[name] !== undefined)
    throw compile_error(line, TEXTS.variable_declared_twice(name));
  if (this.count >= 255) throw compile_error(line, TEXTS.too_many_variables);
  this.variables[name] = this.count++;
  return this.variables[name];
};
FunctionBuilder.prototype.variable = function (name, line) {
  if (this.variables[name] === undefined)
    throw compile_error(line, TEXTS.variable_not_declared(name));
  return this.variables[name];
};
// Appends the instruction opcode with the operands that follow it (see encode_instruction).
FunctionBuilder.prototype.op = function (opcode, a, b, c) {
  this.lines[this.code.length] = this.line;
  encode_instruction(this.code, opcode, a, b, c);
};
// Appends the first of the instructions opcodes (shortest first) that holds the operands.
FunctionBuilder.prototype.shortest = function (opcodes, a, b, c) {
  var i = 0;
  while (i < opcodes.length - 1 && !fits(opcodes[i], a, b, c)) i++;
  this.op(opcodes[i], a, b, c);
};
FunctionBuilder.prototype.label = function () {
  return { pos: -1, refs: [] };
};
FunctionBuilder.prototype.check_size = function () {
  if (this.code.length > MAX_FUNCTION_BYTES)
    throw new WmlsError('compile', TEXTS.function_too_long);
};
// Jumps use the two-byte forms, so every jump within a function fits.
FunctionBuilder.prototype.jump = function (conditional, label) {
  this.check_size();
  if (label.pos >= 0) {
    if (conditional)
      throw new WmlsError('compile', TEXTS.compiler_bug('a conditional jump backwards'));
    var back = this.code.length - label.pos;
    this.op(OP.JUMP_BW_W, back);
  } else {
    label.refs.push(this.code.length);
    this.op(conditional ? OP.TJUMP_FW_W : OP.JUMP_FW_W, 0);
  }
};
FunctionBuilder.prototype.place = function (label) {
  this.check_size();
  label.pos = this.code.length;
  var code = this.code;
  label.refs.forEach(function (at) {
    var jump = INSTRUCTIONS[code[at]];
    var patched = [];
    encode_instruction(patched, jump.opcode, label.pos - (at + jump.length));
    for (var i = 0; i < patched.length; i++) code[at + i] = patched[i];
  });
};
FunctionBuilder.prototype.load_var = function (index) {
  this.shortest(LOAD_VAR_FORMS, index);
};
FunctionBuilder.prototype.store_var = function (index) {
  this.shortest(STORE_VAR_FORMS, index);
};
FunctionBuilder.prototype.push = function (value) {
  if (value === 0) this.op(OP.CONST_0);
  else if (value === 1) this.op(OP.CONST_1);
  else if (value === -1) this.op(OP.CONST_M1);
  else if (value === '') this.op(OP.CONST_ES);
  else if (value === true) this.op(OP.CONST_TRUE);
  else if (value === false) this.op(OP.CONST_FALSE);
  else if (value === INVALID) this.op(OP.CONST_INVALID);
  else {
    this.shortest(LOAD_CONST_FORMS, this.unit.constant(value));
  }
};

function parse_function(parser, unit) {
  var is_extern = parser.accept('extern');
  parser.expect('function');
  var name = parser.name();
  var f = new FunctionBuilder(unit);
  parser.expect('(');
  if (!parser.is(')')) {
    do {
      var line = parser.peek().line;
      f.declare(parser.name(), line);
    } while (parser.accept(','));
  }
  parser.expect(')');
  var args = f.count;
  parse_block(parser, f);
  // The return every function ends with belongs to its closing brace.
  f.line = parser.tokens[parser.i - 1].line;
  parser.accept(';');
  f.op(OP.RETURN_ES);
  f.check_size();
  var lines = [];
  for (var at = 0; at < f.code.length; at++)
    lines.push(f.lines[at] === undefined ? null : f.lines[at]);
  return {
    name: name,
    extern: is_extern,
    args: args,
    locals: f.count - args,
    code: f.code,
    lines: lines
  };
}

function parse_block(parser, f) {
  parser.expect('{');
  while (!parser.accept('}')) {
    if (parser.peek().type === 'end') throw parser.fail(TEXTS.expected(['}']));
    parse_statement(parser, f);
  }
}

// A statement's instructions carry its first line; those its enclosing statement emits after it
// carry the enclosing one's again.
function parse_statement(parser, f) {
  nest(parser, 1);
  var outer = f.line;
  var result = parse_statement_unnested(parser, f);
  f.line = outer;
  parser.depth--;
  return result;
}

// Statements are told apart by their first token, a keyword or a punctuator.
function parse_statement_unnested(parser, f) {
  var t = parser.peek();
  var line = t.line;
  f.line = line;
  switch (t.type === 'punct' || t.type === 'keyword' ? t.value : '') {
    case '{':
      parse_block(parser, f);
      return;
    case ';':
      // An empty statement.
      parser.next();
      return;
    case 'var':
      parser.next();
      parse_variables(parser, f);
      parser.expect(';');
      return;
    case 'if': {
      parser.next();
      parser.expect('(');
      emit_expression(f, parse_expression(parser, f), true);
      parser.expect(')');
      var otherwise = f.label();
      f.jump(true, otherwise);
      parse_statement(parser, f);
      if (parser.accept('else')) {
        var end = f.label();
        f.jump(false, end);
        f.place(otherwise);
        parse_statement(parser, f);
        f.place(end);
      } else {
        f.place(otherwise);
      }
      return;
    }
    case 'while': {
      parser.next();
      var top = f.label();
      var done = f.label();
      f.place(top);
      parser.expect('(');
      emit_expression(f, parse_expression(parser, f), true);
      parser.expect(')');
      f.jump(true, done);
      f.loops.push({ brk: done, cont: top });
      parse_statement(parser, f);
      f.loops.pop();
      f.jump(false, top);
      f.place(done);
      return;
    }
    case 'for':
      parser.next();
      parse_for(parser, f);
      return;
    case 'break':
    case 'continue': {
      parser.next();
      if (f.loops.length === 0) throw compile_error(line, TEXTS.outside_loop(t.value));
      var loop = f.loops[f.loops.length - 1];
      f.jump(false, t.value === 'break' ? loop.brk : loop.cont);
      parser.expect(';');
      return;
    }
    case 'return':
      parser.next();
      if (parser.accept(';')) {
        f.op(OP.RETURN_ES);
      } else {
        emit_expression(f, parse_expression(parser, f), true);
        f.op(OP.RETURN);
        parser.expect(';');
      }
      return;
    default:
      emit_expression(f, parse_expression(parser, f), false);
      parser.expect(';');
  }
}

function parse_variables(parser, f) {
  do {
    var line = parser.peek().line;
    var name = parser.name();
    // The initialiser is read before the name exists, so "var x = x" is an error.
    var init = parser.accept('=') ? parse_assignment(parser, f) : null;
    var index = f.declare(name, line);
    f.line = line;
    if (init !== null) {
      emit_expression(f, init, true);
      f.store_var(index);
    }
  } while (parser.accept(','));
}

function parse_for(parser, f) {
  parser.expect('(');
  if (parser.accept('var')) parse_variables(parser, f);
  else if (!parser.is(';')) emit_expression(f, parse_expression(parser, f), false);
  parser.expect(';');
  var top = f.label();
  var next = f.label();
  var done = f.label();
  f.place(top);
  if (!parser.is(';')) {
    emit_expression(f, parse_expression(parser, f), true);
    f.jump(true, done);
  }
  parser.expect(';');
  var step = parser.is(')') ? null : parse_expression(parser, f);
  parser.expect(')');
  f.loops.push({ brk: done, cont: next });
  parse_statement(parser, f);
  f.loops.pop();
  f.place(next);
  if (step !== null) emit_expression(f, step, false);
  f.jump(false, top);
  f.place(done);
}

// Expression trees and statement nesting are bounded, so that neither the parser nor the code
// generator can run out of stack on hostile input.
var MAX_TREE_DEPTH = 400;
var MAX_NESTING = 150;

function mk(node) {
  var depth = 0;
  if (node.a && node.a.depth > depth) depth = node.a.depth;
  if (node.b && node.b.depth > depth) depth = node.b.depth;
  if (node.c && node.c.depth > depth) depth = node.c.depth;
  if (node.value && node.value.depth > depth) depth = node.value.depth;
  var args = node.args;
  if (args) for (var i = 0; i < args.length; i++) if (args[i].depth > depth) depth = args[i].depth;
  node.depth = depth + 1;
  if (node.depth > MAX_TREE_DEPTH) throw new WmlsError('compile', TEXTS.expression_too_deep);
  return node;
}

function nest(parser, delta) {
  parser.depth += delta;
  if (parser.depth > MAX_NESTING) throw parser.fail(TEXTS.code_too_deep);
}

// Expressions become small trees first, so that assignments and calls know whether their
// value is used.
function parse_expression(parser, f) {
  var node = parse_assignment(parser, f);
  while (parser.accept(',')) node = mk({ k: 'comma', a: node, b: parse_assignment(parser, f) });
  return node;
}

var ASSIGNMENT_OPS = {
  '=': 0,
  '+=': OP.ADD,
  '-=': OP.SUB,
  '*=': OP.MUL,
  '/=': OP.DIV,
  'div=': OP.IDIV,
  '%=': OP.REM,
  '<<=': OP.B_LSHIFT,
  '>>=': OP.B_RSSHIFT,
  '>>>=': OP.B_RSZSHIFT,
  '&=': OP.B_AND,
  '^=': OP.B_XOR,
  '|=': OP.B_OR
};

function parse_assignment(parser, f) {
  nest(parser, 1);
  var result = parse_assignment_unnested(parser, f);
  parser.depth--;
  return result;
}

function parse_assignment_unnested(parser, f) {
  var t = parser.peek();
  var after = parser.peek(1);
  if (t.type === 'name' && after.type === 'punct' && ASSIGNMENT_OPS[after.value] !== undefined) {
    parser.next();
    parser.next();
    var index = f.variable(t.value, t.line);
    return mk({
      k: 'assign',
      op: after.value,
      index: index,
      value: parse_assignment(parser, f),
      line: t.line
    });
  }
  var node = parse_binary(parser, f, 0);
  var question = parser.peek().line;
  if (parser.accept('?')) {
    var a = parse_assignment(parser, f);
    parser.expect(':');
    node = mk({ k: 'cond', c: node, a: a, b: parse_assignment(parser, f), line: question });
  }
  return node;
}

// Binary operators from the loosest to the tightest.
var BINARY_LEVELS = [
  { '||': 'or' },
  { '&&': 'and' },
  { '|': OP.B_OR },
  { '^': OP.B_XOR },
  { '&': OP.B_AND },
  { '==': OP.EQ, '!=': OP.NE },
  { '<': OP.LT, '>': OP.GT, '<=': OP.LE, '>=': OP.GE },
  { '<<': OP.B_LSHIFT, '>>': OP.B_RSSHIFT, '>>>': OP.B_RSZSHIFT },
  { '+': OP.ADD, '-': OP.SUB },
  { '*': OP.MUL, '/': OP.DIV, 'div': OP.IDIV, '%': OP.REM }
];

// Each binary operator by its text: its level in BINARY_LEVELS and what it becomes.
var BINARY_OPERATORS = Object.create(null);
BINARY_LEVELS.forEach(function (table, level) {
  Object.keys(table).forEach(function (text) {
    BINARY_OPERATORS[text] = { level: level, op: table[text] };
  });
});

// Parses operators of level and tighter, by precedence climbing: every operator is left
// associative, so an operator of level L takes as its right operand what binds tighter than L.
function parse_binary(parser, f, level) {
  var node = parse_unary(parser, f);
  while (true) {
    var t = parser.peek();
    var operator =
      t.type === 'punct' || t.type === 'keyword' ? BINARY_OPERATORS[t.value] : undefined;
    if (operator === undefined || operator.level < level) return node;
    parser.next();
    var right = parse_binary(parser, f, operator.level + 1);
    var op = operator.op;
    node = mk(
      typeof op === 'string'
        ? { k: op, a: node, b: right, line: t.line }
        : { k: 'binary', op: op, a: node, b: right, line: t.line }
    );
  }
}

var UNARY_OPS = {
  '-': OP.UMINUS,
  '!': OP.NOT,
  '~': OP.B_NOT,
  'typeof': OP.TYPEOF,
  'isvalid': OP.ISVALID
};

function parse_unary(parser, f) {
  nest(parser, 1);
  var result = parse_unary_unnested(parser, f);
  parser.depth--;
  return result;
}

function parse_unary_unnested(parser, f) {
  var t = parser.peek();
  if (parser.is('++') || parser.is('--')) {
    parser.next();
    var target = parser.peek();
    if (target.type !== 'name') throw parser.fail(TEXTS.expected_variable_after(t.value));
    parser.next();
    return mk({
      k: 'step',
      index: f.variable(target.value, target.line),
      up: t.value === '++',
      prefix: true,
      line: t.line
    });
  }
  if (parser.accept('+')) {
    return mk({ k: 'plus', a: parse_unary(parser, f), line: t.line });
  }
  if (
    (t.type === 'punct' || t.type === 'keyword') &&
    Object.prototype.hasOwnProperty.call(UNARY_OPS, t.value)
  ) {
    parser.next();
    // A minus before a number literal is part of the literal, so -2147483648 is an integer.
    var literal = parser.peek();
    if (t.value === '-' && (literal.type === 'integer' || literal.type === 'float')) {
      var follows = parser.peek(1);
      if (!(follows.type === 'punct' && (follows.value === '++' || follows.value === '--'))) {
        parser.next();
        return mk({
          k: 'literal',
          value: literal.type === 'integer' ? -literal.value : make_float(-literal.value.v),
          line: t.line
        });
      }
    }
    return mk({ k: 'unary', op: UNARY_OPS[t.value], a: parse_unary(parser, f), line: t.line });
  }
  return parse_postfix(parser, f);
}

function parse_postfix(parser, f) {
  var t = parser.peek();
  var node = parse_primary(parser, f);
  if (node.k === 'variable' && (parser.is('++') || parser.is('--'))) {
    var up = parser.next().value === '++';
    return mk({ k: 'step', index: node.index, up: up, prefix: false, line: node.line });
  }
  if (node.k === 'literal' && node.value === 2147483648) {
    throw compile_error(t.line, TEXTS.integer_too_large);
  }
  return node;
}

function parse_arguments(parser, f) {
  var args = [];
  parser.expect('(');
  if (!parser.is(')')) {
    do {
      args.push(parse_assignment(parser, f));
    } while (parser.accept(','));
  }
  parser.expect(')');
  return args;
}

function parse_primary(parser, f) {
  var t = parser.next();
  switch (t.type) {
    case 'integer':
    case 'float':
    case 'string':
      return mk({ k: 'literal', value: t.value, line: t.line });
    case 'keyword':
      if (t.value === 'true' || t.value === 'false')
        return mk({ k: 'literal', value: t.value === 'true', line: t.line });
      if (t.value === 'invalid') return mk({ k: 'literal', value: INVALID, line: t.line });
      break;
    case 'punct':
      if (t.value === '(') {
        var inner = parse_expression(parser, f);
        parser.expect(')');
        return inner;
      }
      break;
    case 'name':
      if (parser.is('(')) return parse_local_call(parser, f, t);
      if (parser.is('#')) return parse_external_call(parser, f, t);
      if (parser.is('.')) return parse_library_call(parser, f, t);
      return mk({ k: 'variable', index: f.variable(t.value, t.line), line: t.line });
  }
  parser.i--;
  throw parser.fail(TEXTS.expected_expression);
}

function parse_local_call(parser, f, t) {
  var index = f.unit.function_index[t.value];
  if (index === undefined) throw compile_error(t.line, TEXTS.function_not_declared(t.value));
  var args = parse_arguments(parser, f);
  if (args.length !== f.unit.functions[index].args) {
    throw compile_error(t.line, TEXTS.function_takes(t.value, f.unit.functions[index].args));
  }
  return mk({ k: 'call', index: index, args: args, line: t.line });
}

function parse_external_call(parser, f, t) {
  parser.expect('#');
  var name = parser.name();
  var url = f.unit.urls[t.value];
  if (url === undefined) throw compile_error(t.line, TEXTS.no_use_url(t.value));
  var args = parse_arguments(parser, f);
  if (args.length > 255) throw compile_error(t.line, TEXTS.too_many_arguments);
  return mk({
    k: 'external',
    url: f.unit.constant(url),
    name: f.unit.constant(name),
    args: args,
    line: t.line
  });
}

function parse_library_call(parser, f, t) {
  parser.expect('.');
  var name = parser.name();
  var found = find_library_function(t.value, name);
  if (found === null) throw compile_error(t.line, TEXTS.not_library_function(t.value + '.' + name));
  var args = parse_arguments(parser, f);
  if (args.length !== found.args)
    throw compile_error(t.line, TEXTS.library_takes(t.value + '.' + name, found.args));
  return mk({ k: 'library', lib: found.lib, index: found.index, args: args, line: t.line });
}

// Emits the code of one expression; when want is false the value is not left on the stack. The
// instructions carry the line of the node they come from (or of what holds it, for a node
// without one).
function emit_expression(f, node, want) {
  var outer = f.line;
  if (node.line !== undefined) f.line = node.line;
  emit_node(f, node, want);
  f.line = outer;
}

function emit_node(f, node, want) {
  switch (node.k) {
    case 'literal':
      if (want) f.push(node.value);
      return;
    case 'variable':
      if (want) f.load_var(node.index);
      return;
    case 'comma':
      emit_expression(f, node.a, false);
      emit_expression(f, node.b, want);
      return;
    case 'assign':
      emit_assignment(f, node);
      if (want) f.load_var(node.index);
      return;
    case 'step':
      if (want && !node.prefix) f.load_var(node.index);
      f.shortest(node.up ? INCR_VAR_FORMS : DECR_VAR_FORMS, node.index);
      if (want && node.prefix) f.load_var(node.index);
      return;
    case 'cond': {
      var otherwise = f.label();
      var end = f.label();
      emit_expression(f, node.c, true);
      f.jump(true, otherwise);
      emit_expression(f, node.a, want);
      f.jump(false, end);
      f.place(otherwise);
      emit_expression(f, node.b, want);
      f.place(end);
      return;
    }
    case 'and':
    case 'or': {
      var skip = f.label();
      emit_expression(f, node.a, true);
      f.op(node.k === 'and' ? OP.SCAND : OP.SCOR);
      f.jump(true, skip);
      emit_expression(f, node.b, true);
      f.op(OP.TOBOOL);
      f.place(skip);
      break;
    }
    case 'binary':
      emit_expression(f, node.a, true);
      emit_expression(f, node.b, true);
      f.op(node.op);
      break;
    case 'unary':
      emit_expression(f, node.a, true);
      f.op(node.op);
      break;
    case 'plus':
      // Unary plus turns its operand into a number: x - 0.
      emit_expression(f, node.a, true);
      f.op(OP.CONST_0);
      f.op(OP.SUB);
      break;
    case 'call':
      node.args.forEach(function (a) {
        emit_expression(f, a, true);
      });
      f.op(OP.CALL, node.index);
      break;
    case 'library':
      node.args.forEach(function (a) {
        emit_expression(f, a, true);
      });
      f.shortest(CALL_LIB_FORMS, node.index, node.lib);
      break;
    case 'external':
      node.args.forEach(function (a) {
        emit_expression(f, a, true);
      });
      f.shortest(CALL_URL_FORMS, node.url, node.name, node.args.length);
      break;
    default:
      throw new WmlsError('compile', TEXTS.compiler_bug('unknown expression ' + node.k));
  }
  if (!want) f.op(OP.POP);
}

function emit_assignment(f, node) {
  if (node.op === '=') {
    emit_expression(f, node.value, true);
  } else if (node.op === '+=' || node.op === '-=') {
    emit_expression(f, node.value, true);
    f.op(node.op === '+=' ? OP.ADD_ASG : OP.SUB_ASG, node.index);
    return;
  } else {
    f.load_var(node.index);
    emit_expression(f, node.value, true);
    f.op(ASSIGNMENT_OPS[node.op]);
  }
  f.store_var(node.index);
}
