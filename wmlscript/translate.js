// Translation of verified functions into register code, which run_translation (registers.js)
// runs without an operand stack: every value has a register (the function's variables, then a
// slot for each depth of its operand stack, then its constants), so that pushing a variable or a
// constant costs nothing and an operator reads its operands where they are. Start at
// translate_function; the machine calls it once for each function it enters and runs the
// translation when there is one, its own instruction loop otherwise.
//
// Nothing is ever turned into JavaScript source: the register code is numbers in an Int32Array,
// made from code the verifier has already checked. A function is translated only when it cannot
// wait for the host or enter another frame (no local or external call, no library function that
// may wait, no short-circuit operator); any other function runs in the instruction loop. The
// verifier has proved for both that the operand stack has one depth before each instruction and
// never runs below the frame's own values.
//
// Operators run in the order the instruction loop runs them, each writing the slot of the
// operand stack its result would take; only the reading of a variable is put off until its
// value is used, and done at once when the variable is about to change.

import { COMPARISON_MASKS, is_short_circuit, OP, VM } from './bytecode.js';
import { LIBRARIES } from './libraries.js';
import { is_unary } from './machine.js';

// Library functions that may wait for the host, by library name; a function that calls one runs
// in the instruction loop.
var WAITING_LIBRARY_FUNCTIONS = { URL: { loadString: true }, Dialogs: null };

function may_wait(lindex, findex) {
  var library = LIBRARIES[lindex];
  if (!Object.prototype.hasOwnProperty.call(WAITING_LIBRARY_FUNCTIONS, library.name)) return false;
  var names = WAITING_LIBRARY_FUNCTIONS[library.name];
  return names === null || names[library.functions[findex][0]] === true;
}

// Whether the function can be translated: no instruction of it may wait for the host, enter
// another frame or leave a number of values that depends on the data (a short-circuit operator).
function translatable(program) {
  var ops = program.ops;
  for (var at = 0; at < ops.length; at++) {
    var op = ops[at];
    if (
      op === VM.CALL ||
      op === VM.CALL_URL ||
      (op === VM.CALL_LIB && may_wait(program.a1[at], program.a2[at]))
    )
      return false;
    if (is_short_circuit(program, at)) return false;
  }
  return true;
}

// Register instructions: an operation code and up to seven operands, RM_WIDTH numbers each; the
// last operand of JUMP, BRANCH, BRANCH_COMPARE, LOOP_COMPARE, STEP_LOOP_COMPARE (and of the _I
// forms of the last three) and RETURN is the
// count of instructions of the block they end, and the one before it of BRANCH and
// BRANCH_COMPARE the count of the block they run on into when they do not jump (0 when that block
// is charged otherwise). A comparison's fifth operand is its mask (see COMPARISON_MASKS). The
// operators of two integers but ADD (SUB to B_RSZSHIFT) have an instruction each, as have library
// calls of one, two and three arguments (CALL_LIB_1 to CALL_LIB_3; CALL_LIB takes any count),
// the commonest library functions (STRING_LENGTH to STRING_TO_STRING, see OWN_INSTRUCTIONS) and
// the commonest operators with an integer constant on their right (ADD_I to B_RSSHIFT_I, see
// IMMEDIATE_OPERATORS). run_translation's switch repeats these numbers.
export var RM_WIDTH = 8;
var RM = {
  BUDGET: 1,
  MOVE: 2,
  ADD: 3,
  SUB: 4,
  COMPARE: 5,
  BINARY: 6,
  UNARY: 7,
  STEP: 8,
  ADD_ASG: 9,
  SUB_ASG: 10,
  CALL_LIB: 11,
  JUMP: 12,
  BRANCH: 13,
  BRANCH_COMPARE: 14,
  RETURN: 15,
  LOOP_COMPARE: 16,
  STEP_LOOP_COMPARE: 17,
  MUL: 18,
  IDIV: 19,
  REM: 20,
  B_AND: 21,
  B_OR: 22,
  B_XOR: 23,
  B_LSHIFT: 24,
  B_RSSHIFT: 25,
  B_RSZSHIFT: 26,
  CALL_LIB_1: 27,
  CALL_LIB_2: 28,
  CALL_LIB_3: 29,
  STRING_LENGTH: 30,
  STRING_FIND: 31,
  STRING_SUBSTRING: 32,
  STRING_TO_STRING: 33,
  ADD_I: 34,
  SUB_I: 35,
  MUL_I: 36,
  IDIV_I: 37,
  REM_I: 38,
  B_AND_I: 39,
  B_LSHIFT_I: 40,
  B_RSSHIFT_I: 41,
  COMPARE_I: 42,
  BRANCH_COMPARE_I: 43,
  LOOP_COMPARE_I: 44,
  STEP_LOOP_COMPARE_I: 45
};

// The operators that have a form taking an integer constant on their right as it stands, in the
// instruction rather than in a register (ADD_I to B_RSSHIFT_I, named as their register forms with
// _I): the constant is the instruction's third operand. Integer division and remainder have it
// for constants other than 0 only.
var IMMEDIATE_OPERATORS = [
  'ADD',
  'SUB',
  'MUL',
  'IDIV',
  'REM',
  'B_AND',
  'B_LSHIFT',
  'B_RSSHIFT',
  'COMPARE'
];

// The form of instruction kind with the integer constant integer on its right (null for no
// constant), or 0 for none.
function immediate_instruction(kind, integer) {
  if (integer === null || (integer === 0 && (kind === RM.IDIV || kind === RM.REM))) return 0;
  for (var i = 0; i < IMMEDIATE_OPERATORS.length; i++)
    if (RM[IMMEDIATE_OPERATORS[i]] === kind) return RM[IMMEDIATE_OPERATORS[i] + '_I'];
  return 0;
}

// Library functions that scripts call most, which have an instruction of their own: it does the
// function's work in place when the arguments are of the common types (strings, integers) and
// calls the function otherwise; its operands are those of CALL_LIB_1 to CALL_LIB_3.
var OWN_INSTRUCTIONS = {
  String: {
    length: RM.STRING_LENGTH,
    find: RM.STRING_FIND,
    subString: RM.STRING_SUBSTRING,
    toString: RM.STRING_TO_STRING
  }
};

// The instruction of a call of function findex of library lindex with count arguments.
function call_instruction(lindex, findex, count) {
  var library = LIBRARIES[lindex];
  var own = Object.prototype.hasOwnProperty.call(OWN_INSTRUCTIONS, library.name)
    ? OWN_INSTRUCTIONS[library.name]
    : null;
  var name = library.functions[findex][0];
  if (own !== null && Object.prototype.hasOwnProperty.call(own, name)) return own[name];
  return count >= 1 && count <= 3 ? RM.CALL_LIB_1 + count - 1 : RM.CALL_LIB;
}

// The operators of two integers with an instruction of their own, named alike in OP and RM.
var INTEGER_OPERATORS = [
  'SUB',
  'MUL',
  'IDIV',
  'REM',
  'B_AND',
  'B_OR',
  'B_XOR',
  'B_LSHIFT',
  'B_RSSHIFT',
  'B_RSZSHIFT'
];

// The instructions that write their result to the register of their first operand, which a
// STORE_VAR just after them may take instead.
var RESULT_INSTRUCTIONS = [
  RM.ADD,
  RM.COMPARE,
  RM.BINARY,
  RM.UNARY,
  RM.CALL_LIB,
  RM.CALL_LIB_1,
  RM.CALL_LIB_2,
  RM.CALL_LIB_3,
  RM.STRING_LENGTH,
  RM.STRING_FIND,
  RM.STRING_SUBSTRING,
  RM.STRING_TO_STRING
].concat(
  INTEGER_OPERATORS.concat(
    IMMEDIATE_OPERATORS.map(function (name) {
      return name + '_I';
    })
  ).map(function (name) {
    return RM[name];
  })
);

// The instruction of the operator op of two operands (ADD to NE but B_NOT).
function binary_instruction(op) {
  if (op === OP.ADD) return RM.ADD;
  if (is_comparison(op)) return RM.COMPARE;
  for (var i = 0; i < INTEGER_OPERATORS.length; i++)
    if (OP[INTEGER_OPERATORS[i]] === op) return RM[INTEGER_OPERATORS[i]];
  return RM.BINARY;
}

function is_comparison(op) {
  return (
    op === OP.LT || op === OP.LE || op === OP.GT || op === OP.GE || op === OP.EQ || op === OP.NE
  );
}

// The register code of one function as it is built.
function RegisterCode(variables, room) {
  this.variables = variables;
  this.room = room;
  this.code = [];
  this.constants = [];
  this.libraries = [];
  // Where the last instruction starts, and whether it may be folded into what follows.
  this.last = -1;
  // The instruction of the function being translated now, and by each register instruction the
  // one it was made from: a failing register instruction names the instruction that failed.
  this.source = 0;
  this.origins = [];
}
RegisterCode.prototype.emit = function (op, d, a, b, c, e, f, g) {
  this.last = this.code.length;
  this.origins.push(this.source);
  this.code.push(op, d | 0, a | 0, b | 0, c | 0, e | 0, f | 0, g | 0);
};
RegisterCode.prototype.slot = function (depth) {
  return this.variables + depth;
};
RegisterCode.prototype.constant = function (value) {
  var at = this.constants.indexOf(value);
  if (at < 0) {
    at = this.constants.length;
    this.constants.push(value);
  }
  return this.variables + this.room + at;
};
RegisterCode.prototype.library = function (fn) {
  var at = this.libraries.indexOf(fn);
  if (at < 0) {
    at = this.libraries.length;
    this.libraries.push(fn);
  }
  return at;
};
// The last instruction, when it wrote register reg and nothing has been emitted since.
RegisterCode.prototype.last_writes = function (reg, ops) {
  return (
    this.last >= 0 &&
    this.last === this.code.length - RM_WIDTH &&
    this.code[this.last + 1] === reg &&
    ops.indexOf(this.code[this.last]) >= 0
  );
};

// An operand-stack entry: the register holding its value, the variable it reads (-1 for a
// slot or a constant, whose registers only the entry's own instructions write), and the integer
// it is when it is an integer constant (null otherwise).
function RegisterEntry(reg, variable, integer) {
  this.reg = reg;
  this.variable = variable;
  this.integer = integer === undefined ? null : integer;
}

// Emits one block: the instructions from start up to the next block's first. Gives the places
// of the jumps to patch, as [code position, instruction number]. The block's instructions are
// charged to the budget where it ends: by the jump, branch or return that ends it (in the last
// operand). A block that runs on into the next is charged instead by the branch at entry (the
// code position of a conditional branch that runs on into this block, which nothing jumps to;
// -1 for none) as it runs on, or else by a BUDGET instruction at its end. Gives the instruction
// after the block, and where the conditional branch that ends it is (-1 for none).
function translate_block(program, start, leader, depths, rc, jumps, entry) {
  var ops = program.ops,
    a1 = program.a1,
    a2 = program.a2;
  var entries = [];
  for (var d = 0; d < depths.depth[start]; d++) entries.push(new RegisterEntry(rc.slot(d), -1));
  rc.last = -1;
  // Where the instruction that ends the block starts, when one does.
  var ending = -1;
  // Reads of variable v still on the stack take its value now, before it changes (v = -2: every
  // entry goes to its slot, as the next block expects).
  function settle(v) {
    for (var i = 0; i < entries.length; i++) {
      var e = entries[i];
      if ((v === -2 && e.reg !== rc.slot(i)) || (v >= 0 && e.variable === v)) {
        rc.emit(RM.MOVE, rc.slot(i), e.reg);
        entries[i] = new RegisterEntry(rc.slot(i), -1);
      }
    }
  }
  function result(op, a, b, c, e, f, g) {
    var reg = rc.slot(entries.length);
    rc.emit(op, reg, a, b, c, e, f, g);
    entries.push(new RegisterEntry(reg, -1));
  }
  var at = start;
  var ended = false;
  var e;
  while (!ended) {
    var op = ops[at],
      v = a1[at];
    rc.source = at;
    switch (op) {
      case VM.PUSH:
        entries.push(new RegisterEntry(rc.constant(v), -1, (v | 0) === v ? v : null));
        break;
      case VM.LOAD_VAR:
        entries.push(new RegisterEntry(v, v));
        break;
      case VM.STORE_VAR:
        e = entries.pop();
        settle(v);
        if (rc.last_writes(e.reg, RESULT_INSTRUCTIONS) && e.reg === rc.slot(entries.length)) {
          rc.code[rc.last + 1] = v;
        } else {
          rc.emit(RM.MOVE, v, e.reg);
        }
        break;
      case VM.INCR_VAR:
      case VM.DECR_VAR:
        settle(v);
        rc.emit(RM.STEP, v, op === VM.INCR_VAR ? 1 : -1);
        break;
      case VM.ADD_ASG:
      case VM.SUB_ASG:
        e = entries.pop();
        settle(v);
        rc.emit(op === VM.ADD_ASG ? RM.ADD_ASG : RM.SUB_ASG, v, e.reg);
        break;
      case VM.CALL_LIB: {
        var fn = LIBRARIES[v].functions[a2[at]];
        var args = entries.splice(entries.length - fn[1], fn[1]).map(function (x) {
          return x.reg;
        });
        result(
          call_instruction(v, a2[at], fn[1]),
          rc.library(fn[2]),
          fn[1],
          args[0],
          args[1],
          args[2],
          args[3]
        );
        break;
      }
      case VM.SIMPLE:
        if (v === OP.DEBUG) break;
        if (v === OP.POP) {
          entries.pop();
          break;
        }
        if (is_unary(v)) {
          e = entries.pop();
          result(RM.UNARY, e.reg, 0, v);
        } else {
          var right = entries.pop();
          var left = entries.pop();
          var kind = binary_instruction(v);
          var immediate = immediate_instruction(kind, right.integer);
          result(
            immediate !== 0 ? immediate : kind,
            left.reg,
            immediate !== 0 ? right.integer : right.reg,
            v,
            kind === RM.COMPARE ? COMPARISON_MASKS[v] : 0
          );
        }
        break;
      case VM.RETURN:
        ending = rc.code.length;
        rc.emit(RM.RETURN, 0, v === 1 ? rc.constant('') : entries.pop().reg);
        ended = true;
        break;
      case VM.JUMP:
        settle(-2);
        ending = rc.code.length;
        jumps.push([rc.code.length + 1, v]);
        rc.emit(RM.JUMP, 0);
        ended = true;
        break;
      case VM.TJUMP: {
        var condition = entries.pop();
        var length = rc.code.length;
        settle(-2);
        var last = rc.last;
        if (
          rc.code.length === length &&
          rc.last_writes(condition.reg, [RM.COMPARE, RM.COMPARE_I]) &&
          condition.reg === rc.slot(entries.length)
        ) {
          rc.code[last] = rc.code[last] === RM.COMPARE ? RM.BRANCH_COMPARE : RM.BRANCH_COMPARE_I;
          ending = last;
          jumps.push([last + 1, v]);
        } else {
          ending = rc.code.length;
          jumps.push([rc.code.length + 1, v]);
          rc.emit(RM.BRANCH, 0, condition.reg);
        }
        ended = true;
        break;
      }
    }
    at++;
    if (!ended && leader[at] === 1) {
      settle(-2);
      ended = true;
    }
  }
  if (ending >= 0) rc.code[ending + RM_WIDTH - 1] = at - start;
  else if (entry >= 0) rc.code[entry + RM_WIDTH - 2] = at - start;
  else rc.emit(RM.BUDGET, at - start);
  var branch =
    ending >= 0 &&
    (rc.code[ending] === RM.BRANCH ||
      rc.code[ending] === RM.BRANCH_COMPARE ||
      rc.code[ending] === RM.BRANCH_COMPARE_I);
  return { next: at, branch: branch ? ending : -1 };
}

// A jump back to a loop's test, a block of one comparison and branch, becomes a copy of that
// test that goes straight on to the loop's body or out of the loop: one instruction a turn
// instead of two, charging both blocks' counts. When the jump follows a variable's increment
// (the step of a counting loop), the increment takes the copy as well, in its own place: the
// jump stays behind it for whatever jumps there.
function invert_loops(code) {
  for (var at = 0; at < code.length; at += RM_WIDTH) {
    var test = code[at + 1];
    if (code[at] !== RM.JUMP || code[test + RM_WIDTH - 2] !== 0) continue;
    var immediate = code[test] === RM.BRANCH_COMPARE_I;
    if (code[test] !== RM.BRANCH_COMPARE && !immediate) continue;
    var count = code[at + RM_WIDTH - 1] + code[test + RM_WIDTH - 1];
    for (var k = 1; k < RM_WIDTH - 2; k++) code[at + k] = code[test + k];
    code[at] = immediate ? RM.LOOP_COMPARE_I : RM.LOOP_COMPARE;
    code[at + RM_WIDTH - 2] = test + RM_WIDTH;
    code[at + RM_WIDTH - 1] = count;
    var step = at - RM_WIDTH;
    if (step >= 0 && code[step] === RM.STEP && code[step + 2] === 1) {
      var variable = code[step + 1];
      for (k = 0; k < RM_WIDTH; k++) code[step + k] = code[at + k];
      code[step] = immediate ? RM.STEP_LOOP_COMPARE_I : RM.STEP_LOOP_COMPARE;
      code[step + 4] = variable;
    }
  }
}

// Translates a verified function (the machine's form of it, see verify_function) with its
// number of variables into register code for run_translation, with the instruction each register
// instruction comes from (origins, by register instruction); null when the function must run in
// the instruction loop.
export function translate_function(program, variables) {
  if (!translatable(program)) return null;
  // The verifier worked out the operand stack's depth before every instruction.
  var depths = { depth: program.depth, deepest: program.deepest };
  var ops = program.ops;
  var leader = new Uint8Array(ops.length + 1);
  // The instructions a jump lands on.
  var target = new Uint8Array(ops.length + 1);
  leader[0] = 1;
  for (var at = 0; at < ops.length; at++) {
    if (ops[at] === VM.JUMP || ops[at] === VM.TJUMP)
      leader[program.a1[at]] = target[program.a1[at]] = 1;
    if (ops[at] === VM.JUMP || ops[at] === VM.TJUMP || ops[at] === VM.RETURN) leader[at + 1] = 1;
  }
  var rc = new RegisterCode(variables, depths.deepest);
  var starts = new Int32Array(ops.length);
  var jumps = [];
  // The block emitted last, for the next one: the instruction after it, and its conditional
  // branch.
  var last = { next: -1, branch: -1 };
  for (var b = 0; b < ops.length; b++) {
    if (leader[b] === 1 && depths.depth[b] >= 0) {
      starts[b] = rc.code.length;
      var entry = last.next === b && last.branch >= 0 && target[b] === 0 ? last.branch : -1;
      last = translate_block(program, b, leader, depths, rc, jumps, entry);
    }
  }
  var code = Int32Array.from(rc.code);
  jumps.forEach(function (j) {
    code[j[0]] = starts[j[1]];
  });
  invert_loops(code);
  return {
    code: code,
    origins: Int32Array.from(rc.origins),
    constants: rc.constants,
    libraries: rc.libraries,
    variables: variables,
    room: rc.room
  };
}
