// Translation of verified functions into JavaScript closures, so that the machine runs a
// function's blocks without decoding and dispatching each instruction. Start at
// translate_function; the machine calls it once for each function it enters and runs the
// translation when there is one, its own instruction loop otherwise.
//
// Nothing is ever turned into JavaScript source text: each instruction becomes a closure built
// from the fixed pieces below, over values the verifier has already checked. A function is
// translated only when it cannot wait for the host or enter another frame (no local or external
// call, no library function that may wait, no short-circuit operator), and when its operand
// stack has one depth at each instruction that never runs below empty; any other function runs
// in the instruction loop, which checks those things as it goes.
//
// The translation keeps every bound of the instruction loop: the instruction budget is charged
// per block, before the block runs, and the time is checked whenever the budget crosses a
// multiple of TIME_CHECK_PERIOD; the operand stack's room for the function is charged on
// entry, its values made by the function are kept in the run's operand stack, and every string
// the function makes is bounded and charged as the loop does.

// Library functions that may wait for the host, by library name; a function that calls one runs
// in the instruction loop.
var WAITING_LIBRARY_FUNCTIONS = { URL: { loadString: true }, Dialogs: null };

var TIME_CHECK_PERIOD = TIME_CHECK_MASK + 1;

function may_wait(lindex, findex) {
  var library = LIBRARIES[lindex];
  if (!Object.prototype.hasOwnProperty.call(WAITING_LIBRARY_FUNCTIONS, library.name)) return false;
  var names = WAITING_LIBRARY_FUNCTIONS[library.name];
  return names === null || names[library.functions[findex][0]] === true;
}

// How an instruction uses the operand stack: the values it needs and the change it makes; null
// when the function cannot be translated.
function stack_effect(program, at) {
  var v = program.a1[at];
  switch (program.ops[at]) {
    case VM.PUSH: case VM.LOAD_VAR: return { needs: 0, change: 1 };
    case VM.STORE_VAR: case VM.TJUMP: case VM.ADD_ASG: case VM.SUB_ASG: return { needs: 1, change: -1 };
    case VM.JUMP: case VM.INCR_VAR: case VM.DECR_VAR: return { needs: 0, change: 0 };
    case VM.RETURN: return { needs: v === 1 ? 0 : 1, change: 0 };
    case VM.CALL_LIB: {
      if (may_wait(v, program.a2[at])) return null;
      var count = LIBRARIES[v].functions[program.a2[at]][1];
      return { needs: count, change: 1 - count };
    }
    case VM.SIMPLE:
      if (v === OP.SCAND || v === OP.SCOR) return null;
      if (v === OP.DEBUG) return { needs: 0, change: 0 };
      if (v === OP.POP) return { needs: 1, change: -1 };
      if (is_unary(v)) return { needs: 1, change: 0 };
      return { needs: 2, change: -1 };
    default:
      return null;
  }
}

// The depth of the operand stack before each instruction (-1 where none runs), and the deepest;
// null when an instruction cannot be translated, may run the stack below empty or is reached
// at two depths.
function stack_depths(program) {
  var ops = program.ops;
  var depth = new Int32Array(ops.length).fill(-1);
  var deepest = 0;
  var work = [0];
  depth[0] = 0;
  function reach(at, d) {
    if (depth[at] === -1) {
      depth[at] = d;
      work.push(at);
    }
    return depth[at] === d;
  }
  while (work.length > 0) {
    var at = work.pop();
    var effect = stack_effect(program, at);
    if (effect === null || effect.needs > depth[at]) return null;
    var after = depth[at] + effect.change;
    if (after > deepest) deepest = after;
    var op = ops[at];
    if (op === VM.JUMP || op === VM.TJUMP) {
      if (!reach(program.a1[at], after)) return null;
    }
    if (op !== VM.JUMP && op !== VM.RETURN && !reach(at + 1, after)) return null;
  }
  return { depth: depth, deepest: deepest };
}

// The pieces a function's closures are built from. x holds the run, the function's variables
// (x.L) and the run's operand stack with the function's first slot (x.S, x.o). Each value on
// the translated operand stack is an entry: a constant, a variable or a slot of the operand
// stack, read where the value is used, or an operator or library call, applied where its value
// is used (or put into its slot first, see settle), in the order the instruction loop applies
// them.
var ENTRY_CONSTANT = 0, ENTRY_VARIABLE = 1, ENTRY_SLOT = 2, ENTRY_OPERATOR = 3;

function Entry(kind, index, constant, fn) {
  this.kind = kind;
  this.index = index;
  this.constant = constant;
  this.fn = fn;
}
function constant_entry(value) { return new Entry(ENTRY_CONSTANT, -1, value, null); }
function variable_entry(index) { return new Entry(ENTRY_VARIABLE, index, undefined, null); }
function slot_entry(d) { return new Entry(ENTRY_SLOT, d, undefined, null); }
function operator_entry(fn) { return new Entry(ENTRY_OPERATOR, -1, undefined, fn); }

// The value of an entry, from its parts (the closures keep the parts rather than the entry, so
// that reading a variable or a constant costs no call).
function read_entry(kind, index, constant, fn, x) {
  switch (kind) {
    case ENTRY_CONSTANT: return constant;
    case ENTRY_VARIABLE: return x.L[index];
    case ENTRY_SLOT: return x.S[x.o + index];
    default: return fn(x);
  }
}

// Integer operands take the machine's short path; the general rules decide the rest. A string
// made by "+" is charged.
function binary_entry(op, left, right) {
  var ka = left.kind, ia = left.index, ca = left.constant, fa = left.fn;
  var kb = right.kind, ib = right.index, cb = right.constant, fb = right.fn;
  if (op === OP.ADD) {
    return operator_entry(function add_value(x) {
      var u = read_entry(ka, ia, ca, fa, x), v = read_entry(kb, ib, cb, fb, x);
      if (typeof u === 'number' && typeof v === 'number') return make_int(u + v);
      var r = op_add(u, v);
      if (typeof r === 'string') charge_string(x.run, r);
      return r;
    });
  }
  if (op === OP.LT || op === OP.GT || op === OP.LE || op === OP.GE) {
    return operator_entry(function compare_value(x) {
      var u = read_entry(ka, ia, ca, fa, x), v = read_entry(kb, ib, cb, fb, x);
      if (typeof u !== 'number' || typeof v !== 'number') return binary_value(op, u, v);
      return op === OP.LT ? u < v : op === OP.GT ? u > v : op === OP.LE ? u <= v : u >= v;
    });
  }
  if (op >= OP.ADD && op <= OP.NE) {
    return operator_entry(function integer_value(x) {
      var u = read_entry(ka, ia, ca, fa, x), v = read_entry(kb, ib, cb, fb, x);
      var r = typeof u === 'number' && typeof v === 'number' ? fast_integer_op(op, u, v) : null;
      return r === null ? binary_value(op, u, v) : r;
    });
  }
  return operator_entry(function binary_operator_value(x) {
    return binary_value(op, read_entry(ka, ia, ca, fa, x), read_entry(kb, ib, cb, fb, x));
  });
}

function unary_entry(op, operand) {
  var ka = operand.kind, ia = operand.index, ca = operand.constant, fa = operand.fn;
  return operator_entry(function unary_operator_value(x) { return unary_value(op, read_entry(ka, ia, ca, fa, x)); });
}

// A library call, its result bounded and charged.
function library_entry(fn, args) {
  var call = fn[2];
  var count = args.length;
  var a = args[0] || constant_entry(''), b = args[1] || constant_entry(''), c = args[2] || constant_entry('');
  var ka = a.kind, ia = a.index, ca = a.constant, fa = a.fn;
  var kb = b.kind, ib = b.index, cb = b.constant, fb = b.fn;
  var kc = c.kind, ic = c.index, cc = c.constant, fc = c.fn;
  return operator_entry(function library_call_value(x) {
    var list;
    if (count === 1) list = [read_entry(ka, ia, ca, fa, x)];
    else if (count === 2) list = [read_entry(ka, ia, ca, fa, x), read_entry(kb, ib, cb, fb, x)];
    else if (count === 3) list = [read_entry(ka, ia, ca, fa, x), read_entry(kb, ib, cb, fb, x), read_entry(kc, ic, cc, fc, x)];
    else list = args.map(function (e) { return read_entry(e.kind, e.index, e.constant, e.fn, x); });
    var r = call(x.run, list);
    made(x.run, r);
    return r;
  });
}

// Builds one block: the instructions from start up to the next block's first, as statements and
// the closure that ends the block and gives the next block's instruction number (-1 after a
// return, with the value in x.result).
function translate_block(program, start, leader, depths) {
  var ops = program.ops, a1 = program.a1, a2 = program.a2;
  var entries = [];
  for (var d = 0; d < depths.depth[start]; d++) entries.push(slot_entry(d));
  var statements = [];
  // Values below the top `keep` entries that a statement about to run might change or be
  // reordered against are put into their slots first: every operator, and every read of the
  // variable `variable` (-1: none) that is about to be written.
  function settle(keep, variable) {
    for (var i = 0; i < entries.length - keep; i++) {
      var e = entries[i];
      if (e.kind === ENTRY_OPERATOR || (e.kind === ENTRY_VARIABLE && e.index === variable) || variable === -2 && e.kind !== ENTRY_SLOT) {
        statements.push(store_statement(e, i));
        entries[i] = slot_entry(i);
      }
    }
  }
  var at = start;
  var end;
  for (;;) {
    var op = ops[at], v = a1[at];
    var e;
    switch (op) {
      case VM.PUSH: entries.push(constant_entry(v)); break;
      case VM.LOAD_VAR: entries.push(variable_entry(v)); break;
      case VM.STORE_VAR:
        settle(1, v);
        statements.push(store_variable_statement(v, entries.pop()));
        break;
      case VM.INCR_VAR:
      case VM.DECR_VAR:
        settle(0, v);
        statements.push(step_statement(v, op === VM.INCR_VAR ? 1 : -1));
        break;
      case VM.ADD_ASG:
      case VM.SUB_ASG:
        settle(1, v);
        statements.push(assign_statement(v, op === VM.ADD_ASG, entries.pop()));
        break;
      case VM.CALL_LIB: {
        var fn = LIBRARIES[v].functions[a2[at]];
        settle(fn[1], -1);
        entries.push(library_entry(fn, entries.splice(entries.length - fn[1], fn[1])));
        break;
      }
      case VM.SIMPLE:
        if (v === OP.DEBUG) break;
        if (v === OP.POP) {
          e = entries.pop();
          settle(0, -1);
          if (e.kind === ENTRY_OPERATOR) statements.push(evaluate_statement(e));
          break;
        }
        if (is_unary(v)) {
          settle(1, -1);
          entries.push(unary_entry(v, entries.pop()));
        } else {
          settle(2, -1);
          var right = entries.pop();
          entries.push(binary_entry(v, entries.pop(), right));
        }
        break;
      case VM.RETURN:
        e = v === 1 ? constant_entry('') : entries.pop();
        settle(0, -1);
        end = return_end(e);
        break;
      case VM.JUMP:
        settle(0, -2);
        end = jump_end(v);
        break;
      case VM.TJUMP: {
        var condition = entries.pop();
        settle(0, -2);
        end = branch_end(condition, v, at + 1);
        break;
      }
    }
    at++;
    if (end !== undefined) break;
    if (leader[at] === 1) {
      settle(0, -2);
      end = jump_end(at);
      break;
    }
  }
  return { count: at - start, statements: statements, end: end };
}

function store_statement(e, d) {
  var k = e.kind, i = e.index, c = e.constant, f = e.fn;
  return function store_slot(x) { x.S[x.o + d] = read_entry(k, i, c, f, x); };
}
function store_variable_statement(index, e) {
  var k = e.kind, i = e.index, c = e.constant, f = e.fn;
  return function store_variable(x) { x.L[index] = read_entry(k, i, c, f, x); };
}
function step_statement(index, delta) {
  return function step_variable(x) { x.L[index] = op_add_number(x.L[index], delta); };
}
function assign_statement(index, add, e) {
  var k = e.kind, i = e.index, c = e.constant, f = e.fn;
  if (add) {
    return function add_to_variable(x) {
      var v = read_entry(k, i, c, f, x);
      var r = x.L[index] = op_add(x.L[index], v);
      if (typeof r === 'string') charge_string(x.run, r);
    };
  }
  return function subtract_from_variable(x) {
    var v = read_entry(k, i, c, f, x);
    x.L[index] = op_sub(x.L[index], v);
  };
}
function evaluate_statement(e) {
  return e.fn;
}
function jump_end(target) {
  return function jump(x) { return target; };
}
function branch_end(e, target, next) {
  var k = e.kind, i = e.index, c = e.constant, f = e.fn;
  return function branch(x) { return to_bool(read_entry(k, i, c, f, x)) !== true ? target : next; };
}
function return_end(e) {
  var k = e.kind, i = e.index, c = e.constant, f = e.fn;
  return function return_value(x) {
    x.result = read_entry(k, i, c, f, x);
    return -1;
  };
}

function run_statements(statements, x) {
  for (var i = 0; i < statements.length; i++) statements[i](x);
}

// Translates a verified function (the machine's form of it, see verify_function) into
// run_function(run, frame), which runs it in its frame to the end and gives the value it
// returns; null when the function must run in the instruction loop.
function translate_function(program) {
  var depths = stack_depths(program);
  if (depths === null) return null;
  var ops = program.ops;
  var leader = new Uint8Array(ops.length + 1);
  leader[0] = 1;
  for (var at = 0; at < ops.length; at++) {
    if (ops[at] === VM.JUMP || ops[at] === VM.TJUMP) leader[program.a1[at]] = 1;
    if (ops[at] === VM.JUMP || ops[at] === VM.TJUMP || ops[at] === VM.RETURN) leader[at + 1] = 1;
  }
  var blocks = new Array(ops.length);
  for (var b = 0; b < ops.length; b++) {
    if (leader[b] === 1 && depths.depth[b] >= 0) blocks[b] = translate_block(program, b, leader, depths);
  }
  var room = depths.deepest;
  return function run_function(run, frame) {
    var stack = run.stack;
    var x = { run: run, L: frame.locals, S: stack, o: stack.length, result: '' };
    for (var d = 0; d < room; d++) stack.push('');
    if (stack.length > run.stack_mark) run.stack_mark = grow_stack(run);
    var left = run.instructions_left;
    // Instructions until the time is next checked: the loop checks it whenever the budget left
    // reaches a multiple of TIME_CHECK_PERIOD.
    var ticks = left % TIME_CHECK_PERIOD;
    var next = 0;
    do {
      var block = blocks[next];
      left -= block.count;
      if (left < 0) {
        run.instructions_left = left;
        throw runtime_error('The script ran too long and was stopped.');
      }
      ticks -= block.count;
      if (ticks <= 0) {
        ticks = TIME_CHECK_PERIOD + ticks % TIME_CHECK_PERIOD;
        check_time(run);
      }
      run_statements(block.statements, x);
      next = block.end(x);
    } while (next >= 0);
    run.instructions_left = left;
    stack.length = x.o;
    return x.result;
  };
}
