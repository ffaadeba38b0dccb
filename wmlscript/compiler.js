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
import {
  KIND,
  KIND_TEXT,
  T_END,
  T_FLOAT,
  T_INTEGER,
  T_NAME,
  T_STRING,
  compile_error,
  scan
} from './lexer.js';
import { find_library_function } from './libraries.js';
import { TEXTS } from './texts.js';

var MAX_FUNCTION_BYTES = 65535;

// The kinds of the punctuators and keywords the parser looks for.
var K_LPAREN = KIND['('],
  K_RPAREN = KIND[')'],
  K_LBRACE = KIND['{'],
  K_RBRACE = KIND['}'],
  K_COMMA = KIND[','],
  K_SEMICOLON = KIND[';'],
  K_ASSIGN = KIND['='],
  K_QUESTION = KIND['?'],
  K_COLON = KIND[':'],
  K_DOT = KIND['.'],
  K_HASH = KIND['#'],
  K_PLUS = KIND['+'],
  K_MINUS = KIND['-'],
  K_INCREMENT = KIND['++'],
  K_DECREMENT = KIND['--'],
  K_ADD_ASSIGN = KIND['+='],
  K_SUB_ASSIGN = KIND['-='],
  K_USE = KIND.use,
  K_URL = KIND.url,
  K_ACCESS = KIND.access,
  K_DOMAIN = KIND.domain,
  K_PATH = KIND.path,
  K_META = KIND.meta,
  K_NAME = KIND.name,
  K_HTTP = KIND.http,
  K_EQUIV = KIND.equiv,
  K_USER = KIND.user,
  K_AGENT = KIND.agent,
  K_EXTERN = KIND.extern,
  K_FUNCTION = KIND['function'],
  K_VAR = KIND['var'],
  K_IF = KIND['if'],
  K_ELSE = KIND['else'],
  K_WHILE = KIND['while'],
  K_FOR = KIND['for'],
  K_BREAK = KIND['break'],
  K_CONTINUE = KIND['continue'],
  K_RETURN = KIND['return'],
  K_TRUE = KIND['true'],
  K_FALSE = KIND['false'],
  K_INVALID = KIND.invalid;

// The tokens (see scan), the one being read (i) and its kind; the parser never moves past the
// end token.
function Parser(text) {
  var tokens = scan(text);
  this.kinds = tokens.kinds;
  this.values = tokens.values;
  this.lines = tokens.lines;
  this.last = tokens.count - 1;
  this.i = 0;
  this.kind = this.kinds[0];
  this.depth = 0;
}
// The kind of the token after the current one (the end's at the end).
Parser.prototype.kind_after = function () {
  return this.kinds[this.i < this.last ? this.i + 1 : this.last];
};
Parser.prototype.advance = function () {
  if (this.i < this.last) this.kind = this.kinds[++this.i];
};
Parser.prototype.seek = function (i) {
  this.i = i;
  this.kind = this.kinds[i];
};
Parser.prototype.accept = function (kind) {
  if (this.kind !== kind) return false;
  this.advance();
  return true;
};
Parser.prototype.fail = function (message) {
  return compile_error(
    this.lines[this.i],
    this.kind === T_END
      ? TEXTS.at_end(message)
      : TEXTS.near(message, JSON.stringify(String(this.values[this.i])))
  );
};
Parser.prototype.expect = function (kind) {
  if (!this.accept(kind)) throw this.fail(TEXTS.expected([KIND_TEXT[kind]]));
};
Parser.prototype.name = function () {
  if (this.kind !== T_NAME) throw this.fail(TEXTS.expected_name);
  var name = this.values[this.i];
  this.advance();
  return name;
};
Parser.prototype.string = function () {
  if (this.kind !== T_STRING) throw this.fail(TEXTS.expected_string);
  var text = this.values[this.i];
  this.advance();
  return text;
};

// The unit being built: constant pool (deduplicated: integers and strings by value, floats by
// their number), pragmas, functions and their names, and the library functions called so far by
// library and name.
function UnitBuilder() {
  this.constants = [];
  this.constant_index = new Map();
  this.float_index = new Map();
  this.pragmas = [];
  this.functions = [];
  this.function_index = new Map();
  this.urls = new Map();
  this.access_seen = false;
  this.library_functions = new Map();
}
UnitBuilder.prototype.constant = function (value) {
  var floats = value instanceof WmlsFloat;
  var index = floats ? this.float_index : this.constant_index;
  var key = floats ? value.v : value;
  var at = index.get(key);
  if (at === undefined) {
    if (this.constants.length >= 65535) throw new WmlsError('compile', TEXTS.too_many_constants);
    at = this.constants.length;
    index.set(key, at);
    this.constants.push(value);
  }
  return at;
};
// The library function library.name as find_library_function gives it, or null.
UnitBuilder.prototype.library_function = function (library, name) {
  var known = this.library_functions.get(library);
  if (known === undefined) this.library_functions.set(library, (known = new Map()));
  var found = known.get(name);
  if (found === undefined) known.set(name, (found = find_library_function(library, name)));
  return found;
};

// The compiled unit of text, as bytes.
export function compile_source(text) {
  return compile_unit(text).bytes;
}

// Compiles text into {bytes, lines}: the compiled unit (a Uint8Array), and for each function (by
// index) the source line of each instruction by the offset where it starts (null at the other
// offsets), for tools that show the code beside its source.
export function compile_unit(text) {
  var parser = new Parser(text);
  var unit = new UnitBuilder();
  while (parser.kind === K_USE) parse_pragma(parser, unit);
  var bodies = [];
  // Function names are known before any body is compiled, so calls may go forward.
  scan_function_names(parser, unit);
  while (parser.kind !== T_END) bodies.push(parse_function(parser, unit));
  if (bodies.length === 0) throw compile_error(parser.lines[parser.i], TEXTS.no_functions);
  var names = [];
  var lines = [];
  for (var index = 0; index < bodies.length; index++) {
    if (bodies[index].extern) names.push({ index: index, name: bodies[index].name });
    lines.push(bodies[index].lines);
  }
  var bytes = encode_unit({
    constants: unit.constants,
    pragmas: unit.pragmas,
    functions: bodies,
    names: names
  });
  return { bytes: bytes, lines: lines };
}

// Reads the name and parameter count of every function from the current token on, leaving the
// parser where it was; the tokens are read straight from their columns, the end token last.
function scan_function_names(parser, unit) {
  var kinds = parser.kinds;
  var depth = 0;
  var count = 0;
  for (var i = parser.i; i < parser.last;) {
    var kind = kinds[i++];
    if (kind === K_LBRACE) depth++;
    else if (kind === K_RBRACE) depth--;
    else if (depth === 0 && kind === K_FUNCTION && kinds[i] === T_NAME) {
      var line = parser.lines[i - 1];
      var name = parser.values[i++];
      if (name.length > 255) throw compile_error(line, TEXTS.function_name_too_long);
      if (unit.function_index.has(name))
        throw compile_error(line, TEXTS.function_declared_twice(name));
      if (count >= 255) throw compile_error(line, TEXTS.too_many_functions);
      unit.function_index.set(name, count++);
      var args = 0;
      if (kinds[i] === K_LPAREN) {
        for (i++; kinds[i] !== K_RPAREN && kinds[i] !== T_END; i++) if (kinds[i] === T_NAME) args++;
      }
      unit.functions.push({ name: name, args: args });
    }
  }
}

function parse_pragma(parser, unit) {
  parser.expect(K_USE);
  var line = parser.lines[parser.i];
  if (parser.accept(K_URL)) {
    var name = parser.name();
    if (unit.urls.has(name)) throw compile_error(line, TEXTS.url_declared_twice(name));
    unit.urls.set(name, parser.string());
  } else if (parser.accept(K_ACCESS)) {
    if (unit.access_seen) throw compile_error(line, TEXTS.one_access_pragma);
    unit.access_seen = true;
    var any = false;
    if (parser.accept(K_DOMAIN)) {
      unit.pragmas.push({ type: PRAGMA_ACCESS_DOMAIN, indexes: [unit.constant(parser.string())] });
      any = true;
    }
    if (parser.accept(K_PATH)) {
      unit.pragmas.push({ type: PRAGMA_ACCESS_PATH, indexes: [unit.constant(parser.string())] });
      any = true;
    }
    if (!any) throw parser.fail(TEXTS.expected(['domain', 'path']));
  } else if (parser.accept(K_META)) {
    var kind;
    if (parser.accept(K_NAME)) kind = 'name';
    else if (parser.accept(K_HTTP)) {
      parser.expect(K_EQUIV);
      kind = 'http';
    } else if (parser.accept(K_USER)) {
      parser.expect(K_AGENT);
      kind = 'agent';
    } else throw parser.fail(TEXTS.expected(['name', 'http equiv', 'user agent']));
    var property = parser.string();
    var content = parser.string();
    var scheme = parser.kind === T_STRING ? parser.string() : null;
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
  parser.expect(K_SEMICOLON);
}

// The forms of an instruction, shortest first, for FunctionBuilder.shortest.
var LOAD_CONST_FORMS = [OP.LOAD_CONST_S, OP.LOAD_CONST, OP.LOAD_CONST_W];
var CALL_LIB_FORMS = [OP.CALL_LIB, OP.CALL_LIB_W];
var CALL_URL_FORMS = [OP.CALL_URL, OP.CALL_URL_W];

// One function's code buffer, its variables and its loop labels.
function FunctionBuilder(unit) {
  this.unit = unit;
  this.code = [];
  this.variables = new Map();
  this.count = 0;
  this.loops = [];
  // The source line the instructions emitted now come from, and for each byte of the code the
  // line of the instruction it starts (null for the bytes of operands).
  this.line = null;
  this.lines = [];
}
FunctionBuilder.prototype.declare = function (name, line) {
  if (this.variables.has(name)) throw compile_error(line, TEXTS.variable_declared_twice(name));
  if (this.count >= 255) throw compile_error(line, TEXTS.too_many_variables);
  this.variables.set(name, this.count);
  return this.count++;
};
FunctionBuilder.prototype.variable = function (name, line) {
  var index = this.variables.get(name);
  if (index === undefined) throw compile_error(line, TEXTS.variable_not_declared(name));
  return index;
};
// Appends an instruction without operands.
FunctionBuilder.prototype.simple = function (opcode) {
  this.code.push(opcode);
  this.lines.push(this.line);
};
// Appends the instruction opcode with the operands that follow it (see encode_instruction).
FunctionBuilder.prototype.op = function (opcode, a, b, c) {
  var code = this.code,
    lines = this.lines;
  lines.push(this.line);
  encode_instruction(code, opcode, a, b, c);
  while (lines.length < code.length) lines.push(null);
};
// Appends the first of the instructions opcodes (shortest first) that holds the operands.
FunctionBuilder.prototype.shortest = function (opcodes, a, b, c) {
  var i = 0;
  while (i < opcodes.length - 1 && !fits(opcodes[i], a, b, c)) i++;
  this.op(opcodes[i], a, b, c);
};
// A label is where jumps go: its offset once placed (-1 before), and the offsets of the forward
// jumps to patch then.
function Label() {
  this.pos = -1;
  this.refs = [];
}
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
  var pos = (label.pos = this.code.length);
  var code = this.code;
  var refs = label.refs;
  for (var r = 0; r < refs.length; r++) {
    var at = refs[r];
    var jump = INSTRUCTIONS[code[at]];
    var patched = [];
    encode_instruction(patched, jump.opcode, pos - (at + jump.length));
    for (var i = 0; i < patched.length; i++) code[at + i] = patched[i];
  }
};
// Appends the instruction of one operand v: the short form short_op when v fits in its low
// bits, else long_op, whose operand is the byte after it.
FunctionBuilder.prototype.short_or_byte = function (short_op, long_op, v) {
  if (v < 1 << INSTRUCTIONS[short_op].small) this.simple(short_op | v);
  else this.op(long_op, v);
};
FunctionBuilder.prototype.load_var = function (index) {
  this.short_or_byte(OP.LOAD_VAR_S, OP.LOAD_VAR, index);
};
FunctionBuilder.prototype.store_var = function (index) {
  this.short_or_byte(OP.STORE_VAR_S, OP.STORE_VAR, index);
};
FunctionBuilder.prototype.push = function (value) {
  if (value === 0) this.simple(OP.CONST_0);
  else if (value === 1) this.simple(OP.CONST_1);
  else if (value === -1) this.simple(OP.CONST_M1);
  else if (value === '') this.simple(OP.CONST_ES);
  else if (value === true) this.simple(OP.CONST_TRUE);
  else if (value === false) this.simple(OP.CONST_FALSE);
  else if (value === INVALID) this.simple(OP.CONST_INVALID);
  else {
    this.shortest(LOAD_CONST_FORMS, this.unit.constant(value));
  }
};

function parse_function(parser, unit) {
  var is_extern = parser.accept(K_EXTERN);
  parser.expect(K_FUNCTION);
  var name = parser.name();
  var f = new FunctionBuilder(unit);
  parser.expect(K_LPAREN);
  if (parser.kind !== K_RPAREN) {
    do {
      var line = parser.lines[parser.i];
      f.declare(parser.name(), line);
    } while (parser.accept(K_COMMA));
  }
  parser.expect(K_RPAREN);
  var args = f.count;
  parse_block(parser, f);
  // The return every function ends with belongs to its closing brace.
  f.line = parser.lines[parser.i - 1];
  parser.accept(K_SEMICOLON);
  f.simple(OP.RETURN_ES);
  f.check_size();
  return {
    name: name,
    extern: is_extern,
    args: args,
    locals: f.count - args,
    code: f.code,
    lines: f.lines
  };
}

function parse_block(parser, f) {
  parser.expect(K_LBRACE);
  while (!parser.accept(K_RBRACE)) {
    if (parser.kind === T_END) throw parser.fail(TEXTS.expected(['}']));
    parse_statement(parser, f);
  }
}

// A statement's instructions carry its first line; those its enclosing statement emits after it
// carry the enclosing one's again. Statements are told apart by their first token, a keyword or a
// punctuator.
function parse_statement(parser, f) {
  if (++parser.depth > MAX_NESTING) throw parser.fail(TEXTS.code_too_deep);
  var outer = f.line;
  var kind = parser.kind;
  var line = parser.lines[parser.i];
  f.line = line;
  switch (kind) {
    case K_LBRACE:
      parse_block(parser, f);
      break;
    case K_SEMICOLON:
      // An empty statement.
      parser.advance();
      break;
    case K_VAR:
      parser.advance();
      parse_variables(parser, f);
      parser.expect(K_SEMICOLON);
      break;
    case K_IF:
      parser.advance();
      parse_if(parser, f);
      break;
    case K_WHILE:
      parser.advance();
      parse_while(parser, f);
      break;
    case K_FOR:
      parser.advance();
      parse_for(parser, f);
      break;
    case K_BREAK:
    case K_CONTINUE:
      parser.advance();
      parse_loop_jump(parser, f, kind, line);
      break;
    case K_RETURN:
      parser.advance();
      if (parser.accept(K_SEMICOLON)) {
        f.simple(OP.RETURN_ES);
      } else {
        emit_expression(f, parse_expression(parser, f), true);
        f.simple(OP.RETURN);
        parser.expect(K_SEMICOLON);
      }
      break;
    default:
      emit_expression(f, parse_expression(parser, f), false);
      parser.expect(K_SEMICOLON);
  }
  f.line = outer;
  parser.depth--;
}

function parse_if(parser, f) {
  parser.expect(K_LPAREN);
  emit_expression(f, parse_expression(parser, f), true);
  parser.expect(K_RPAREN);
  var otherwise = new Label();
  f.jump(true, otherwise);
  parse_statement(parser, f);
  if (parser.accept(K_ELSE)) {
    var end = new Label();
    f.jump(false, end);
    f.place(otherwise);
    parse_statement(parser, f);
    f.place(end);
  } else {
    f.place(otherwise);
  }
}

function parse_while(parser, f) {
  var top = new Label();
  var done = new Label();
  f.place(top);
  parser.expect(K_LPAREN);
  emit_expression(f, parse_expression(parser, f), true);
  parser.expect(K_RPAREN);
  f.jump(true, done);
  f.loops.push({ brk: done, cont: top });
  parse_statement(parser, f);
  f.loops.pop();
  f.jump(false, top);
  f.place(done);
}

// break or continue (kind), on line.
function parse_loop_jump(parser, f, kind, line) {
  if (f.loops.length === 0) throw compile_error(line, TEXTS.outside_loop(KIND_TEXT[kind]));
  var loop = f.loops[f.loops.length - 1];
  f.jump(false, kind === K_BREAK ? loop.brk : loop.cont);
  parser.expect(K_SEMICOLON);
}

function parse_variables(parser, f) {
  do {
    var line = parser.lines[parser.i];
    var name = parser.name();
    // The initialiser is read before the name exists, so "var x = x" is an error.
    var init = parser.accept(K_ASSIGN) ? parse_assignment(parser, f) : null;
    var index = f.declare(name, line);
    f.line = line;
    if (init !== null) {
      emit_expression(f, init, true);
      f.store_var(index);
    }
  } while (parser.accept(K_COMMA));
}

function parse_for(parser, f) {
  parser.expect(K_LPAREN);
  if (parser.accept(K_VAR)) parse_variables(parser, f);
  else if (parser.kind !== K_SEMICOLON) emit_expression(f, parse_expression(parser, f), false);
  parser.expect(K_SEMICOLON);
  var top = new Label();
  var next = new Label();
  var done = new Label();
  f.place(top);
  if (parser.kind !== K_SEMICOLON) {
    emit_expression(f, parse_expression(parser, f), true);
    f.jump(true, done);
  }
  parser.expect(K_SEMICOLON);
  var step = parser.kind === K_RPAREN ? null : parse_expression(parser, f);
  parser.expect(K_RPAREN);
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

// The kinds of expression tree nodes.
var N_LITERAL = 0,
  N_VARIABLE = 1,
  N_COMMA = 2,
  N_ASSIGN = 3,
  N_STEP = 4,
  N_COND = 5,
  N_AND = 6,
  N_OR = 7,
  N_BINARY = 8,
  N_UNARY = 9,
  N_PLUS = 10,
  N_CALL = 11,
  N_LIBRARY = 12,
  N_EXTERNAL = 13;

// A node of an expression tree, every node of one shape: k its kind (N_*), line its source line
// (0 for none), a and b its operands (c too, the condition, for ?:), args a call's arguments, and
// depth the height of its tree. By kind:
//   literal: value; variable: index (the variable's);
//   assign: op (the operator's token kind), index, a (the value);
//   step (++ and --): index, value (true for ++), op (1 before the variable, 0 after it);
//   binary, unary: op (the opcode);
//   call: index (the function's); library: index (the function's), op (the library's);
//   external: index (the address constant), op (the name constant).
// A node is made with its kind, line, op and operands a and b, its depth checked.
function Node(k, line, op, a, b) {
  this.k = k;
  this.line = line;
  this.a = a;
  this.b = b;
  this.c = null;
  this.args = null;
  this.op = op;
  this.index = 0;
  this.value = null;
  this.depth = 1;
  var depth = a === null ? 0 : a.depth;
  if (b !== null && b.depth > depth) depth = b.depth;
  if (depth > 0) deeper(this, depth);
}

// A node of kind k with one index over the arguments args, its depth checked.
function call_tree(k, line, index, op, args) {
  var node = new Node(k, line, op, null, null);
  node.index = index;
  node.args = args;
  var depth = 0;
  for (var i = 0; i < args.length; i++) if (args[i].depth > depth) depth = args[i].depth;
  return deeper(node, depth);
}

function literal(line, value) {
  var node = new Node(N_LITERAL, line, 0, null, null);
  node.value = value;
  return node;
}

function step_node(line, index, up, prefix) {
  var node = new Node(N_STEP, line, prefix ? 1 : 0, null, null);
  node.index = index;
  node.value = up;
  return node;
}

// Sets the depth of node to one more than its deepest operand's, failing when it is too deep.
function deeper(node, depth) {
  node.depth = depth + 1;
  if (node.depth > MAX_TREE_DEPTH) throw new WmlsError('compile', TEXTS.expression_too_deep);
  return node;
}

// Expressions become small trees first, so that assignments and calls know whether their
// value is used.
function parse_expression(parser, f) {
  var node = parse_assignment(parser, f);
  while (parser.accept(K_COMMA)) node = new Node(N_COMMA, 0, 0, node, parse_assignment(parser, f));
  return node;
}

// A table with value for every token kind, to be filled in for some.
function per_kind(value) {
  return KIND_TEXT.map(function () {
    return value;
  });
}

// What each assignment operator does before it stores, by its token kind: -1 for a token that is
// none, 0 for "=", else the opcode of the operation.
var ASSIGNMENT_OPS = per_kind(-1);
[
  ['=', 0],
  ['+=', OP.ADD],
  ['-=', OP.SUB],
  ['*=', OP.MUL],
  ['/=', OP.DIV],
  ['div=', OP.IDIV],
  ['%=', OP.REM],
  ['<<=', OP.B_LSHIFT],
  ['>>=', OP.B_RSSHIFT],
  ['>>>=', OP.B_RSZSHIFT],
  ['&=', OP.B_AND],
  ['^=', OP.B_XOR],
  ['|=', OP.B_OR]
].forEach(function (pair) {
  ASSIGNMENT_OPS[KIND[pair[0]]] = pair[1];
});

function parse_assignment(parser, f) {
  if (++parser.depth > MAX_NESTING) throw parser.fail(TEXTS.code_too_deep);
  var node;
  var after = parser.kind_after();
  if (parser.kind === T_NAME && ASSIGNMENT_OPS[after] !== -1) {
    var line = parser.lines[parser.i];
    var name = parser.values[parser.i];
    parser.advance();
    parser.advance();
    var index = f.variable(name, line);
    node = new Node(N_ASSIGN, line, after, parse_assignment(parser, f), null);
    node.index = index;
  } else {
    node = parse_binary(parser, f, 0);
    if (parser.kind === K_QUESTION) node = parse_conditional(parser, f, node);
  }
  parser.depth--;
  return node;
}

// The rest of "condition ? a : b", from the question mark.
function parse_conditional(parser, f, condition) {
  var question = parser.lines[parser.i];
  parser.advance();
  var a = parse_assignment(parser, f);
  parser.expect(K_COLON);
  var node = new Node(N_COND, question, 0, a, parse_assignment(parser, f));
  node.c = condition;
  if (condition.depth >= node.depth) deeper(node, condition.depth);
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

// Each binary operator by its token kind: its level in BINARY_LEVELS (-1 for a token that is no
// binary operator), and the node it makes with the opcode for it.
var BINARY_LEVEL = per_kind(-1);
var BINARY_NODE = per_kind(N_BINARY);
var BINARY_OP = per_kind(0);
BINARY_LEVELS.forEach(function (table, level) {
  Object.keys(table).forEach(function (text) {
    var op = table[text];
    BINARY_LEVEL[KIND[text]] = level;
    BINARY_NODE[KIND[text]] = op === 'or' ? N_OR : op === 'and' ? N_AND : N_BINARY;
    BINARY_OP[KIND[text]] = typeof op === 'string' ? 0 : op;
  });
});

// Parses operators of level and tighter, by precedence climbing: every operator is left
// associative, so an operator of level L takes as its right operand what binds tighter than L.
function parse_binary(parser, f, level) {
  var node = parse_unary(parser, f);
  while (true) {
    var kind = parser.kind;
    // Names, literals and the end have kinds below any operator's, and no level.
    var operator = kind < BINARY_LEVEL.length ? BINARY_LEVEL[kind] : -1;
    if (operator < level) return node;
    var line = parser.lines[parser.i];
    parser.advance();
    var right = parse_binary(parser, f, operator + 1);
    node = new Node(BINARY_NODE[kind], line, BINARY_OP[kind], node, right);
  }
}

// The opcode of each unary operator by its token kind (-1 for a token that is none).
var UNARY_OPS = per_kind(-1);
UNARY_OPS[KIND['-']] = OP.UMINUS;
UNARY_OPS[KIND['!']] = OP.NOT;
UNARY_OPS[KIND['~']] = OP.B_NOT;
UNARY_OPS[KIND['typeof']] = OP.TYPEOF;
UNARY_OPS[KIND['isvalid']] = OP.ISVALID;

function parse_unary(parser, f) {
  if (++parser.depth > MAX_NESTING) throw parser.fail(TEXTS.code_too_deep);
  var node;
  var kind = parser.kind;
  if (kind === K_INCREMENT || kind === K_DECREMENT || kind === K_PLUS || UNARY_OPS[kind] !== -1) {
    node = parse_prefix_operator(parser, f, kind);
  } else {
    var line = parser.lines[parser.i];
    node = parse_primary(parser, f);
    if (node.k === N_VARIABLE && (parser.kind === K_INCREMENT || parser.kind === K_DECREMENT)) {
      var up = parser.kind === K_INCREMENT;
      parser.advance();
      node = step_node(node.line, node.index, up, false);
    } else if (node.k === N_LITERAL && node.value === 2147483648) {
      throw compile_error(line, TEXTS.integer_too_large);
    }
  }
  parser.depth--;
  return node;
}

// An operator before its operand: ++, --, +, or one of UNARY_OPS (kind).
function parse_prefix_operator(parser, f, kind) {
  var line = parser.lines[parser.i];
  parser.advance();
  if (kind === K_INCREMENT || kind === K_DECREMENT) {
    if (parser.kind !== T_NAME) throw parser.fail(TEXTS.expected_variable_after(KIND_TEXT[kind]));
    var target = parser.values[parser.i];
    var target_line = parser.lines[parser.i];
    parser.advance();
    return step_node(line, f.variable(target, target_line), kind === K_INCREMENT, true);
  }
  if (kind === K_PLUS) return new Node(N_PLUS, line, 0, parse_unary(parser, f), null);
  // A minus before a number literal is part of the literal, so -2147483648 is an integer.
  var number = parser.kind;
  if (kind === K_MINUS && (number === T_INTEGER || number === T_FLOAT)) {
    var follows = parser.kind_after();
    if (follows !== K_INCREMENT && follows !== K_DECREMENT) {
      var value = parser.values[parser.i];
      parser.advance();
      return literal(line, number === T_INTEGER ? -value : make_float(-value.v));
    }
  }
  return new Node(N_UNARY, line, UNARY_OPS[kind], parse_unary(parser, f), null);
}

function parse_arguments(parser, f) {
  var args = [];
  parser.expect(K_LPAREN);
  if (parser.kind !== K_RPAREN) {
    do {
      args.push(parse_assignment(parser, f));
    } while (parser.accept(K_COMMA));
  }
  parser.expect(K_RPAREN);
  return args;
}

function parse_primary(parser, f) {
  var kind = parser.kind;
  var value = parser.values[parser.i];
  var line = parser.lines[parser.i];
  var at = parser.i;
  parser.advance();
  switch (kind) {
    case T_INTEGER:
    case T_FLOAT:
    case T_STRING:
      return literal(line, value);
    case K_TRUE:
      return literal(line, true);
    case K_FALSE:
      return literal(line, false);
    case K_INVALID:
      return literal(line, INVALID);
    case K_LPAREN: {
      var inner = parse_expression(parser, f);
      parser.expect(K_RPAREN);
      return inner;
    }
    case T_NAME: {
      if (parser.kind === K_LPAREN) return parse_local_call(parser, f, value, line);
      if (parser.kind === K_HASH) return parse_external_call(parser, f, value, line);
      if (parser.kind === K_DOT) return parse_library_call(parser, f, value, line);
      var node = new Node(N_VARIABLE, line, 0, null, null);
      node.index = f.variable(value, line);
      return node;
    }
  }
  // The token that is no expression is the one named (one before the end at the end).
  parser.seek(at === parser.i ? at - 1 : at);
  throw parser.fail(TEXTS.expected_expression);
}

function parse_local_call(parser, f, name, line) {
  var index = f.unit.function_index.get(name);
  if (index === undefined) throw compile_error(line, TEXTS.function_not_declared(name));
  var args = parse_arguments(parser, f);
  if (args.length !== f.unit.functions[index].args) {
    throw compile_error(line, TEXTS.function_takes(name, f.unit.functions[index].args));
  }
  return call_tree(N_CALL, line, index, 0, args);
}

function parse_external_call(parser, f, url_name, line) {
  parser.expect(K_HASH);
  var name = parser.name();
  var url = f.unit.urls.get(url_name);
  if (url === undefined) throw compile_error(line, TEXTS.no_use_url(url_name));
  var args = parse_arguments(parser, f);
  if (args.length > 255) throw compile_error(line, TEXTS.too_many_arguments);
  var url_index = f.unit.constant(url);
  return call_tree(N_EXTERNAL, line, url_index, f.unit.constant(name), args);
}

function parse_library_call(parser, f, library, line) {
  parser.expect(K_DOT);
  var name = parser.name();
  var found = f.unit.library_function(library, name);
  if (found === null) throw compile_error(line, TEXTS.not_library_function(library + '.' + name));
  var args = parse_arguments(parser, f);
  if (args.length !== found.args)
    throw compile_error(line, TEXTS.library_takes(library + '.' + name, found.args));
  return call_tree(N_LIBRARY, line, found.index, found.lib, args);
}

// Emits the code of one expression; when want is false the value is not left on the stack. The
// instructions carry the line of the node they come from (or of what holds it, for a node
// without one).
function emit_expression(f, node, want) {
  var outer = f.line;
  if (node.line !== 0) f.line = node.line;
  emit_node(f, node, want);
  f.line = outer;
}

function emit_node(f, node, want) {
  switch (node.k) {
    case N_LITERAL:
      if (want) f.push(node.value);
      return;
    case N_VARIABLE:
      if (want) f.load_var(node.index);
      return;
    case N_COMMA:
      emit_expression(f, node.a, false);
      emit_expression(f, node.b, want);
      return;
    case N_ASSIGN:
      emit_assignment(f, node);
      if (want) f.load_var(node.index);
      return;
    case N_STEP:
      emit_step(f, node, want);
      return;
    case N_COND:
      emit_condition(f, node, want);
      return;
    case N_AND:
    case N_OR:
      emit_short_circuit(f, node);
      break;
    case N_BINARY:
      emit_expression(f, node.a, true);
      emit_expression(f, node.b, true);
      f.simple(node.op);
      break;
    case N_UNARY:
      emit_expression(f, node.a, true);
      f.simple(node.op);
      break;
    case N_PLUS:
      // Unary plus turns its operand into a number: x - 0.
      emit_expression(f, node.a, true);
      f.simple(OP.CONST_0);
      f.simple(OP.SUB);
      break;
    case N_CALL:
    case N_LIBRARY:
    case N_EXTERNAL:
      emit_call(f, node);
      break;
    default:
      throw new WmlsError('compile', TEXTS.compiler_bug('unknown expression ' + node.k));
  }
  if (!want) f.simple(OP.POP);
}

// The arguments of a call, then the call.
function emit_call(f, node) {
  var args = node.args;
  for (var i = 0; i < args.length; i++) emit_expression(f, args[i], true);
  if (node.k === N_CALL) f.op(OP.CALL, node.index);
  else if (node.k === N_LIBRARY) f.shortest(CALL_LIB_FORMS, node.index, node.op);
  else f.shortest(CALL_URL_FORMS, node.index, node.op, args.length);
}

function emit_step(f, node, want) {
  var prefix = node.op === 1;
  if (want && !prefix) f.load_var(node.index);
  if (node.value) f.short_or_byte(OP.INCR_VAR_S, OP.INCR_VAR, node.index);
  else f.op(OP.DECR_VAR, node.index);
  if (want && prefix) f.load_var(node.index);
}

function emit_condition(f, node, want) {
  var otherwise = new Label();
  var end = new Label();
  emit_expression(f, node.c, true);
  f.jump(true, otherwise);
  emit_expression(f, node.a, want);
  f.jump(false, end);
  f.place(otherwise);
  emit_expression(f, node.b, want);
  f.place(end);
}

function emit_short_circuit(f, node) {
  var skip = new Label();
  emit_expression(f, node.a, true);
  f.simple(node.k === N_AND ? OP.SCAND : OP.SCOR);
  f.jump(true, skip);
  emit_expression(f, node.b, true);
  f.simple(OP.TOBOOL);
  f.place(skip);
}

function emit_assignment(f, node) {
  var op = ASSIGNMENT_OPS[node.op];
  if (op === 0) {
    emit_expression(f, node.a, true);
  } else if (node.op === K_ADD_ASSIGN || node.op === K_SUB_ASSIGN) {
    emit_expression(f, node.a, true);
    f.op(node.op === K_ADD_ASSIGN ? OP.ADD_ASG : OP.SUB_ASG, node.index);
    return;
  } else {
    f.load_var(node.index);
    emit_expression(f, node.a, true);
    f.simple(op);
  }
  f.store_var(node.index);
}
