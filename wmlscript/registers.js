// Runs a translated function (see translate.js) in its frame: one loop over its register code,
// the registers being the frame's variables followed by the slots of its operand stack and its
// constants. Start at run_translation.
//
// It keeps every bound of the instruction loop: the instruction budget is charged per block,
// before the block runs, and the time is checked whenever the budget crosses a multiple of
// TIME_CHECK_PERIOD; the slots are charged as the operand stack's growth is, within its bound;
// every string the function makes is bounded and charged as the loop does. The registers live in
// the frame's variables, so a count of what the run holds sees them.

import {make_int, op_add, op_sub, to_bool} from './values.js';
import {OP} from './bytecode.js';
import {charge_string} from './memory.js';
import {TIME_CHECK_PERIOD, binary_value, check_time, fast_integer_op, made, op_add_number, reserve_stack, runtime_error, unary_value} from './machine.js';
import {RM_WIDTH} from './translate.js';
import {TEXTS} from './texts.js';

// Runs the function to its end and gives the value it returns.
export function run_translation(run, frame, t) {
  var R = frame.locals;
  var i;
  for (i = 0; i < t.room; i++) R.push('');
  for (i = 0; i < t.constants.length; i++) R.push(t.constants[i]);
  reserve_stack(run, run.stack.length + t.room);
  var code = t.code, libraries = t.libraries;
  var left = run.instructions_left;
  // Instructions until the time is next checked.
  var ticks = left % TIME_CHECK_PERIOD;
  var pc = 0;
  var u, v, r, count, op;
  for (;;) {
    // The cases are RM's numbers written out, so that the switch becomes a jump table.
    switch (code[pc]) {
      case 1: // BUDGET
        count = code[pc + 1];
        left -= count;
        if (left < 0) {
          run.instructions_left = left;
          throw runtime_error(TEXTS.ran_too_long);
        }
        ticks -= count;
        if (ticks <= 0) {
          ticks = TIME_CHECK_PERIOD + ticks % TIME_CHECK_PERIOD;
          check_time(run);
        }
        break;
      case 2: // MOVE
        R[code[pc + 1]] = R[code[pc + 2]];
        break;
      case 3: // ADD
        u = R[code[pc + 2]];
        v = R[code[pc + 3]];
        if (typeof u === 'number' && typeof v === 'number') {
          r = make_int(u + v);
        } else {
          r = op_add(u, v);
          if (typeof r === 'string') charge_string(run, r);
        }
        R[code[pc + 1]] = r;
        break;
      case 4: // INTEGER
        u = R[code[pc + 2]];
        v = R[code[pc + 3]];
        op = code[pc + 4];
        r = typeof u === 'number' && typeof v === 'number' ? fast_integer_op(op, u, v) : null;
        R[code[pc + 1]] = r === null ? binary_value(op, u, v) : r;
        break;
      case 5: // COMPARE
        R[code[pc + 1]] = compare_values(code[pc + 4], R[code[pc + 2]], R[code[pc + 3]]);
        break;
      case 6: // BINARY
        R[code[pc + 1]] = binary_value(code[pc + 4], R[code[pc + 2]], R[code[pc + 3]]);
        break;
      case 7: // UNARY
        R[code[pc + 1]] = unary_value(code[pc + 4], R[code[pc + 2]]);
        break;
      case 8: // STEP
        R[code[pc + 1]] = op_add_number(R[code[pc + 1]], code[pc + 2]);
        break;
      case 9: // ADD_ASG
        r = R[code[pc + 1]] = op_add(R[code[pc + 1]], R[code[pc + 2]]);
        if (typeof r === 'string') charge_string(run, r);
        break;
      case 10: // SUB_ASG
        R[code[pc + 1]] = op_sub(R[code[pc + 1]], R[code[pc + 2]]);
        break;
      case 11: // CALL_LIB
        r = libraries[code[pc + 2]](run, library_arguments(run, R, code, pc));
        made(run, r);
        R[code[pc + 1]] = r;
        break;
      case 12: // JUMP
        pc = code[pc + 1];
        continue;
      case 13: // BRANCH
        if (to_bool(R[code[pc + 2]]) !== true) {
          pc = code[pc + 1];
          continue;
        }
        break;
      case 14: // BRANCH_COMPARE
        if (to_bool(compare_values(code[pc + 4], R[code[pc + 2]], R[code[pc + 3]])) !== true) {
          pc = code[pc + 1];
          continue;
        }
        break;
      case 15: // RETURN
        run.instructions_left = left;
        return R[code[pc + 2]];
      default:
        throw runtime_error(TEXTS.bad_translation);
    }
    pc += RM_WIDTH;
  }
}

// The arguments of a library call, from the registers the instruction names after their count,
// in the run's list for that count.
function library_arguments(run, R, code, pc) {
  var count = code[pc + 3];
  var list = run.argument_lists[count];
  for (var i = 0; i < count; i++) list[i] = R[code[pc + 4 + i]];
  return list;
}

// A comparison: integers compare at once, anything else by the general rules.
function compare_values(op, u, v) {
  if (typeof u === 'number' && typeof v === 'number') {
    switch (op) {
      case OP.LT: return u < v;
      case OP.LE: return u <= v;
      case OP.GT: return u > v;
      case OP.GE: return u >= v;
      case OP.EQ: return u === v;
      default: return u !== v;
    }
  }
  return binary_value(op, u, v);
}
