// The WMLScript virtual machine: runs decoded units with its own frames and operand stack, so a
// script can stop at a library call that the host answers later (a dialog, a load) and go on
// from there. Start at execute; interpret is the instruction loop.

import {
  INVALID,
  WmlsError,
  arithmetic,
  bounded_string,
  compare,
  describe,
  float_add,
  int_add,
  int_and,
  int_idiv,
  int_lshift,
  int_or,
  int_rem,
  int_rsshift,
  int_rszshift,
  int_xor,
  integer_op,
  make_int,
  op_add,
  op_bit_not,
  op_div,
  op_mul,
  op_negate,
  op_sub,
  to_bool,
  type_code
} from './values.js';
import { OP, VM } from './bytecode.js';
import { access_allowed, strip_fragment } from './urls.js';
import { ExitSignal, LIBRARIES } from './libraries.js';
import {
  FRAME_BYTES,
  MemoryBudget,
  STACK_STEP,
  VALUE_BYTES,
  charge_memory,
  charge_string,
  keep_memory,
  memory_exhausted
} from './memory.js';
import { translate_function } from './translate.js';
import { run_translation } from './registers.js';
import { TEXTS } from './texts.js';

var SUSPENDED = { suspended: true };
var MAX_FRAMES = 256;
var MAX_STACK = 65536;
export var TIME_CHECK_MASK = 4095;
export var TIME_CHECK_PERIOD = TIME_CHECK_MASK + 1;

export function Run(session, done) {
  this.session = session;
  this.done = done;
  this.stack = [];
  this.frames = [];
  this.navigation = null;
  this.executing = false;
  this.answer = null;
  this.finished = false;
  this.instructions_left = session.limits.instructions;
  this.memory = new MemoryBudget(session.limits.memory);
  // The operand stack's length up to which its growth is charged.
  this.stack_mark = 0;
  this.time_used = 0;
  this.started = 0;
}

Run.prototype.current_url = function () {
  return this.frames[this.frames.length - 1].url;
};
Run.prototype.caller_url = function () {
  return this.frames[this.frames.length - 1].caller;
};

// Suspends the script until the host answers: start(resume) begins the host's work, and
// resume(apply) continues the script, where apply() gives the value the call returns (or
// undefined when it set up the machine itself). An answer that arrives before start returns
// is taken at once.
Run.prototype.wait = function (start) {
  var run = this;
  var answered = false;
  start(function (apply) {
    if (answered || run.finished) return;
    answered = true;
    run.answer = apply;
    if (!run.executing) execute(run);
  });
  return SUSPENDED;
};

export function runtime_error(message) {
  return new WmlsError('runtime', message);
}

// What a new frame of a function with that many variables starts with: its variables, empty,
// followed, when the function runs translated, by the rest of its registers (see
// run_translation). The function is translated, and what its frames start with is made, when it
// is first entered; every frame gets a copy in one piece, which costs less than growing an array
// to that length a push at a time.
function frame_registers(program, variables) {
  if (program.registers === null) {
    program.translated = translate_function(program, variables);
    var t = program.translated;
    var registers = [];
    var i;
    for (i = 0; i < variables; i++) registers.push('');
    if (t !== null) {
      for (i = 0; i < t.room; i++) registers.push('');
      for (i = 0; i < t.constants.length; i++) registers.push(t.constants[i]);
    }
    program.registers = registers;
  }
  return program.registers.slice();
}

// Enters function index of the unit with the arguments in args, or, when args is null, with the
// arguments on top of the operand stack (a call within the unit), which it takes off.
function enter_function(run, unit, url, caller, index, args) {
  if (run.frames.length >= MAX_FRAMES) throw runtime_error(TEXTS.too_deep);
  var f = unit.functions[index];
  var variables = f.args + f.locals;
  var locals = frame_registers(f.program, variables);
  var i;
  if (args === null) for (i = f.args - 1; i >= 0; i--) locals[i] = run.stack.pop();
  else for (i = 0; i < f.args; i++) locals[i] = args[i];
  run.frames.push({
    unit: unit,
    url: url,
    caller: caller,
    program: f.program,
    pc: 0,
    locals: locals,
    base: run.stack.length
  });
  charge_memory(run, FRAME_BYTES + variables * VALUE_BYTES);
  // The verifier knows how deep the function's operand stack gets: its room is charged now.
  reserve_stack(run, run.stack.length + f.program.deepest);
}

// The operand stack is to reach top slots: charges its growth past the length charged so far,
// in steps, up to the stack's own bound. Gives the length charged.
export function reserve_stack(run, top) {
  if (top > MAX_STACK) throw memory_exhausted();
  if (top > run.stack_mark) {
    var mark = Math.min(MAX_STACK, top + STACK_STEP);
    charge_memory(run, (mark - run.stack_mark) * VALUE_BYTES);
    run.stack_mark = mark;
  }
  return run.stack_mark;
}

// A value the machine has just made and stored: strings are bounded and charged.
export function made(run, v) {
  if (typeof v === 'string') {
    bounded_string(v);
    charge_string(run, v);
  }
}

// The verifier has proved that the operand stack holds the arguments of every call.
function take_arguments(run, count) {
  var stack = run.stack;
  var args = new Array(count);
  for (var i = count - 1; i >= 0; i--) args[i] = stack.pop();
  return args;
}

// Calls a library function with its count arguments, which the verifier has proved are on top of
// the operand stack (no library function takes more than four), and takes them off.
function call_library(run, fn, count) {
  var stack = run.stack;
  var a0, a1, a2, a3;
  switch (count) {
    case 4:
      a3 = stack.pop();
    // falls through
    case 3:
      a2 = stack.pop();
    // falls through
    case 2:
      a1 = stack.pop();
    // falls through
    case 1:
      a0 = stack.pop();
  }
  return fn(run, a0, a1, a2, a3);
}

// Integer operands of the commonest operators; null when the general rules must decide.
export function fast_integer_op(op, a, b) {
  switch (op) {
    case OP.ADD:
      return make_int(a + b);
    case OP.SUB:
      return make_int(a - b);
    case OP.MUL:
      return make_int(a * b);
    case OP.IDIV:
      return int_idiv(a, b);
    case OP.REM:
      return int_rem(a, b);
    case OP.B_AND:
      return a & b;
    case OP.B_OR:
      return a | b;
    case OP.B_XOR:
      return a ^ b;
    case OP.B_LSHIFT:
      return a << b;
    case OP.B_RSSHIFT:
      return a >> b;
    case OP.B_RSZSHIFT:
      return (a >>> b) | 0;
    case OP.EQ:
      return a === b;
    case OP.NE:
      return a !== b;
    case OP.LT:
      return a < b;
    case OP.LE:
      return a <= b;
    case OP.GT:
      return a > b;
    case OP.GE:
      return a >= b;
    default:
      return null;
  }
}

// A call into another unit: load it (once per session), check that it lets this unit call it,
// then enter the extern function of that name.
function call_external(run, url, name, count) {
  var args = take_arguments(run, count);
  var caller = run.current_url();
  var absolute = run.session.resolved(caller, url);
  if (absolute === null) throw runtime_error(TEXTS.bad_unit_address(url));
  absolute = strip_fragment(absolute);
  function enter(unit) {
    enter_extern(run, unit, absolute, caller, name, args);
  }
  var cached = run.session.cached_unit(absolute);
  if (cached !== null) {
    enter(cached);
    return undefined;
  }
  return run.wait(function (resume) {
    run.session.load_unit(absolute, function (error, unit) {
      resume(function () {
        if (error !== null) throw error;
        keep_memory(run, unit.memory_bytes);
        enter(unit);
        return undefined;
      });
    });
  });
}

export function enter_extern(run, unit, url, caller, name, args) {
  var index = unit.names[name];
  if (index === undefined) throw runtime_error(TEXTS.no_extern(url, name));
  if (!access_allowed(unit.pragmas, url, caller))
    throw runtime_error(TEXTS.access_denied(url, caller));
  var wanted = unit.functions[index].args;
  if (args.length !== wanted) {
    throw runtime_error(TEXTS.wrong_arguments(name, wanted, args.length));
  }
  enter_function(run, unit, url, caller, index, args);
}

export function check_time(run) {
  if (run.time_used + (Date.now() - run.started) > run.session.limits.milliseconds) {
    throw runtime_error(TEXTS.ran_too_long);
  }
}

// Runs until the script ends, fails or waits for the host. Returns the final value wrapped in
// an object, or SUSPENDED. The verifier has proved that no instruction takes more values than
// the operand stack holds, that no function runs past its end and how deep each function's
// operand stack gets (its room is charged when the function is entered), so the loop checks
// none of that as it goes; it checks every other bound.
function interpret(run) {
  var stack = run.stack;
  var v;
  for (;;) {
    if (run.answer !== null) {
      var apply = run.answer;
      run.answer = null;
      var answered;
      try {
        answered = apply();
      } catch (e) {
        // The answer belongs to the call just before where the frame goes on: the run stopped
        // there.
        run.frames[run.frames.length - 1].pc--;
        throw e;
      }
      if (answered !== undefined) {
        stack.push(answered);
        made(run, answered);
      }
    }
    var frame = run.frames[run.frames.length - 1];
    var program = frame.program;
    // A function just entered runs as its translation when it has one (see translate.js).
    if (frame.pc === 0 && program.translated !== null) {
      v = run_translation(run, frame, program.translated);
      stack.length = frame.base;
      run.frames.pop();
      if (run.frames.length === 0) return { value: v };
      stack.push(v);
      continue;
    }
    var ops = program.ops,
      a1 = program.a1,
      a2 = program.a2,
      a3 = program.a3;
    var locals = frame.locals;
    var pc = frame.pc;
    var left = run.instructions_left;
    var a, b, result;
    try {
      for (;;) {
        // The instruction at runs now, within the budget and the time.
        var at = pc++;
        if (--left < 0) {
          run.instructions_left = left;
          throw runtime_error(TEXTS.ran_too_long);
        }
        if ((left & TIME_CHECK_MASK) === 0) check_time(run);
        switch (ops[at]) {
          case VM.PUSH:
            stack.push(a1[at]);
            continue;
          case VM.LOAD_VAR:
            stack.push(locals[a1[at]]);
            continue;
          case VM.STORE_VAR:
            locals[a1[at]] = stack.pop();
            continue;
          case VM.JUMP:
            pc = a1[at];
            continue;
          case VM.TJUMP:
            if (to_bool(stack.pop()) !== true) pc = a1[at];
            continue;
          case VM.INCR_VAR:
            locals[a1[at]] = op_add_number(locals[a1[at]], 1);
            continue;
          case VM.DECR_VAR:
            locals[a1[at]] = op_add_number(locals[a1[at]], -1);
            continue;
          case VM.ADD_ASG:
            v = locals[a1[at]] = op_add(locals[a1[at]], stack.pop());
            if (typeof v === 'string') charge_string(run, v);
            continue;
          case VM.SUB_ASG:
            locals[a1[at]] = op_sub(locals[a1[at]], stack.pop());
            continue;
          case VM.SIMPLE:
            // Integer addition, subtraction and comparison dominate loops; they take a short path.
            v = a1[at];
            if (v <= OP.NE && v >= OP.ADD) {
              b = stack[stack.length - 1];
              a = stack[stack.length - 2];
              if (typeof a === 'number' && typeof b === 'number') {
                result = fast_integer_op(v, a, b);
                if (result !== null) {
                  // The result takes the first operand's slot: a pop and a store, where setting
                  // the stack's length would cost a call into the engine every time.
                  stack.pop();
                  stack[stack.length - 1] = result;
                  continue;
                }
              }
            }
            simple_instruction(v, stack);
            if (v === OP.ADD && typeof stack[stack.length - 1] === 'string')
              charge_string(run, stack[stack.length - 1]);
            continue;
          case VM.CALL_LIB: {
            var fn = LIBRARIES[a1[at]].functions[a2[at]];
            frame.pc = pc;
            run.instructions_left = left;
            result = call_library(run, fn[2], fn[1]);
            if (result === SUSPENDED) {
              if (run.answer !== null) break;
              return SUSPENDED;
            }
            stack.push(result);
            made(run, result);
            continue;
          }
          case VM.CALL:
            frame.pc = pc;
            enter_function(run, frame.unit, frame.url, frame.caller, a1[at], null);
            break;
          case VM.CALL_URL:
            frame.pc = pc;
            run.instructions_left = left;
            if (call_external(run, a1[at], a2[at], a3[at]) === SUSPENDED && run.answer === null)
              return SUSPENDED;
            break;
          case VM.RETURN:
            if (a1[at] === 1) {
              v = '';
            } else {
              v = stack.pop();
            }
            stack.length = frame.base;
            run.frames.pop();
            if (run.frames.length === 0) return { value: v };
            stack.push(v);
            break;
        }
        // Only a frame change or an answer already given by the host leaves the inner loop.
        run.instructions_left = left;
        break;
      }
    } catch (e) {
      // The frame shows where the run stopped: at the instruction that failed, the one before
      // pc (the catch reads pc rather than at, which keeps the loop as fast as without it).
      frame.pc = pc - 1;
      throw e;
    }
  }
}

export function op_add_number(v, delta) {
  if (typeof v === 'number') return make_int(v + delta);
  return arithmetic(v, delta, int_add, float_add);
}

// The value of an operator of one operand (INCR to ISVALID but the short-circuit ones and POP).
export function unary_value(op, a) {
  var b;
  switch (op) {
    case OP.INCR:
      return op_add_number(a, 1);
    case OP.DECR:
      return op_add_number(a, -1);
    case OP.UMINUS:
      return op_negate(a);
    case OP.B_NOT:
      return op_bit_not(a);
    case OP.NOT:
      b = to_bool(a);
      return b === INVALID ? INVALID : !b;
    case OP.TOBOOL:
      return to_bool(a);
    case OP.TYPEOF:
      return type_code(a);
    default:
      return a !== INVALID;
  }
}

export function is_unary(op) {
  return (
    op === OP.INCR ||
    op === OP.DECR ||
    op === OP.UMINUS ||
    op === OP.B_NOT ||
    op === OP.NOT ||
    op === OP.TOBOOL ||
    op === OP.TYPEOF ||
    op === OP.ISVALID
  );
}

// The value of an operator of two operands (ADD to NE but B_NOT) by the general rules.
export function binary_value(op, a, b) {
  switch (op) {
    case OP.ADD:
      return op_add(a, b);
    case OP.SUB:
      return op_sub(a, b);
    case OP.MUL:
      return op_mul(a, b);
    case OP.DIV:
      return op_div(a, b);
    case OP.IDIV:
      return integer_op(a, b, int_idiv);
    case OP.REM:
      return integer_op(a, b, int_rem);
    case OP.B_AND:
      return integer_op(a, b, int_and);
    case OP.B_OR:
      return integer_op(a, b, int_or);
    case OP.B_XOR:
      return integer_op(a, b, int_xor);
    case OP.B_LSHIFT:
      return integer_op(a, b, int_lshift);
    case OP.B_RSSHIFT:
      return integer_op(a, b, int_rsshift);
    case OP.B_RSZSHIFT:
      return integer_op(a, b, int_rszshift);
  }
  var c = compare(a, b);
  if (c === null) return INVALID;
  switch (op) {
    case OP.EQ:
      return c === 0;
    case OP.NE:
      return c !== 0;
    case OP.LT:
      return c < 0;
    case OP.LE:
      return c <= 0;
    case OP.GT:
      return c > 0;
    default:
      return c >= 0;
  }
}

// The instructions without operands.
function simple_instruction(op, stack) {
  var b, a;
  if (is_unary(op)) {
    stack.push(unary_value(op, stack.pop()));
    return;
  }
  switch (op) {
    case OP.POP:
    case OP.SCAND:
    case OP.SCOR:
      a = stack.pop();
      // The short-circuit operators leave the result and "jump" (false) when the first operand
      // decides, or only "go on" (true) when the second operand must be evaluated.
      if (op === OP.SCAND) {
        b = to_bool(a);
        if (b === true) stack.push(true);
        else stack.push(b, false);
      } else if (op === OP.SCOR) {
        b = to_bool(a);
        if (b === false) stack.push(true);
        else stack.push(b, false);
      }
      return;
    case OP.DEBUG:
      return;
  }
  b = stack.pop();
  a = stack.pop();
  stack.push(binary_value(op, a, b));
}

// Runs (or goes on running) a script and reports its end: pending navigation happens only when
// the script ends normally.
export function execute(run) {
  if (run.finished) return;
  run.executing = true;
  run.started = Date.now();
  var outcome;
  try {
    outcome = interpret(run);
  } catch (e) {
    if (e instanceof ExitSignal) outcome = { value: e.value };
    else outcome = { error: e };
  } finally {
    run.executing = false;
    run.time_used += Date.now() - run.started;
  }
  if (outcome !== SUSPENDED) finish(run, outcome);
}

// Where a failed run stopped: the unit and function (its index, and its extern name or null) of
// its innermost frame, the offset of the instruction there that failed and, for a unit compiled
// from source in the page, that instruction's source line (null otherwise); null when the run
// had entered no function.
export function stopping_place(run) {
  if (run.frames.length === 0) return null;
  var frame = run.frames[run.frames.length - 1];
  var index = frame.unit.functions.findIndex(function (f) {
    return f.program === frame.program;
  });
  var offset = frame.program.starts[frame.pc];
  var lines = frame.unit.lines ? frame.unit.lines[index] : null;
  var line = lines && typeof lines[offset] === 'number' ? lines[offset] : null;
  var name = null;
  Object.keys(frame.unit.names).forEach(function (n) {
    if (frame.unit.names[n] === index) name = n;
  });
  return { unit: frame.url, functionIndex: index, name: name, offset: offset, line: line };
}

export function finish(run, outcome) {
  run.finished = true;
  var host = run.session.host;
  if (outcome.error !== undefined) {
    var internal = !(outcome.error instanceof WmlsError);
    var message = internal
      ? TEXTS.internal_error(String(outcome.error))
      : String(outcome.error.message);
    try {
      host.showError(message);
    } catch (ignored) {
      /* the host's own fault must not hide the result */
    }
    run.done({ ok: false, error: message, internal: internal, place: stopping_place(run) });
    return;
  }
  if (run.navigation !== null) {
    if (run.navigation.kind === 'go') host.go(run.navigation.url);
    else host.prev();
  }
  run.done({ ok: true, value: describe(outcome.value), navigation: run.navigation });
}
