// Runs a translated function (see translate.js) in its frame: one loop over its register code,
// the registers being the frame's variables followed by the slots of its operand stack and its
// constants. Start at run_translation.
//
// It keeps every bound of the instruction loop: the instruction budget is charged per block,
// where the block ends (so at every jump back and before every return; a block holds no loop and
// no call of a script function), and the time is checked whenever the budget crosses a multiple
// of TIME_CHECK_PERIOD; the slots are charged as the operand stack's growth is, within its bound;
// every string the function makes is bounded and charged as the loop does. The registers live in
// the frame's variables, so a count of what the run holds sees them.

import { bounded_string, int_idiv, int_rem, make_int, op_add, op_sub, to_bool } from './values.js';
import { COMPARISON_OPERATORS, OP } from './bytecode.js';
import { charge_string } from './memory.js';
import {
  TIME_CHECK_PERIOD,
  binary_value,
  check_time,
  made,
  op_add_number,
  reserve_stack,
  runtime_error,
  unary_value
} from './machine.js';
import { RM_WIDTH } from './translate.js';
import { sub_string } from './libraries.js';
import { TEXTS } from './texts.js';

// The budget of a translated function's run once its count of instructions, used, has passed
// the point where it was next to be looked at: stops the script when the run's budget (left when
// the function started) is spent, checks the time otherwise, and gives the next such point.
function budget_check(run, left, used) {
  if (used > left) {
    run.instructions_left = left - used;
    throw runtime_error(TEXTS.ran_too_long);
  }
  check_time(run);
  return Math.min(left, used + TIME_CHECK_PERIOD);
}

// Runs the function to its end and gives the value it returns.
export function run_translation(run, frame, t) {
  // The frame starts with every register in place (see frame_registers in machine.js).
  var R = frame.locals;
  reserve_stack(run, run.stack.length + t.room);
  var code = t.code,
    libraries = t.libraries;
  var left = run.instructions_left;
  // The instructions run so far, and the count at which the budget is next looked at: when the
  // budget crosses a multiple of TIME_CHECK_PERIOD, or is spent.
  var used = 0;
  var check_at = left % TIME_CHECK_PERIOD;
  var pc = 0;
  var u, v, r;
  try {
    for (;;) {
      // The cases are RM's numbers written out, so that the switch becomes a jump table.
      switch (code[pc]) {
        case 1: // BUDGET
          if ((used += code[pc + 1]) > check_at) check_at = budget_check(run, left, used);
          break;
        case 2: // MOVE
          R[code[pc + 1]] = R[code[pc + 2]];
          break;
        case 3: // ADD
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          if (typeof u === 'number' && typeof v === 'number') {
            r = make_int(u + v);
          } else if (typeof u === 'string' && typeof v === 'string') {
            // Two strings join at once; op_add gives any other mix.
            r = bounded_string(u + v);
            charge_string(run, r);
          } else {
            r = op_add(u, v);
            if (typeof r === 'string') charge_string(run, r);
          }
          R[code[pc + 1]] = r;
          break;
        // Each operator of two integers takes its short path in a case of its own; any other
        // operands go by the general rules.
        case 4: // SUB
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number'
              ? make_int(u - v)
              : binary_value(OP.SUB, u, v);
          break;
        case 18: // MUL
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number'
              ? make_int(u * v)
              : binary_value(OP.MUL, u, v);
          break;
        case 19: // IDIV
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number'
              ? int_idiv(u, v)
              : binary_value(OP.IDIV, u, v);
          break;
        case 20: // REM
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number'
              ? int_rem(u, v)
              : binary_value(OP.REM, u, v);
          break;
        case 21: // B_AND
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number' ? u & v : binary_value(OP.B_AND, u, v);
          break;
        case 22: // B_OR
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number' ? u | v : binary_value(OP.B_OR, u, v);
          break;
        case 23: // B_XOR
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number' ? u ^ v : binary_value(OP.B_XOR, u, v);
          break;
        case 24: // B_LSHIFT
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number'
              ? u << v
              : binary_value(OP.B_LSHIFT, u, v);
          break;
        case 25: // B_RSSHIFT
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number'
              ? u >> v
              : binary_value(OP.B_RSSHIFT, u, v);
          break;
        case 26: // B_RSZSHIFT
          u = R[code[pc + 2]];
          v = R[code[pc + 3]];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number'
              ? (u >>> v) | 0
              : binary_value(OP.B_RSZSHIFT, u, v);
          break;
        // A comparison, and a branch or loop test on one, takes its right operand from a
        // register or, in its _I form, as it stands in the instruction.
        case 5: // COMPARE
        case 42: // COMPARE_I
          u = R[code[pc + 2]];
          v = code[pc] === 5 ? R[code[pc + 3]] : code[pc + 3];
          R[code[pc + 1]] =
            typeof u === 'number' && typeof v === 'number'
              ? (code[pc + 5] & (u < v ? 1 : u === v ? 2 : 4)) !== 0
              : binary_value(code[pc + 4], u, v);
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
        // A library call of one, two or three arguments has a call site of its own, which sees
        // fewer library functions; CALL_LIB takes any count.
        case 27: // CALL_LIB_1
          r = libraries[code[pc + 2]](run, R[code[pc + 4]]);
          made(run, r);
          R[code[pc + 1]] = r;
          break;
        case 28: // CALL_LIB_2
          r = libraries[code[pc + 2]](run, R[code[pc + 4]], R[code[pc + 5]]);
          made(run, r);
          R[code[pc + 1]] = r;
          break;
        case 29: // CALL_LIB_3
          r = libraries[code[pc + 2]](run, R[code[pc + 4]], R[code[pc + 5]], R[code[pc + 6]]);
          made(run, r);
          R[code[pc + 1]] = r;
          break;
        // The library functions with an instruction of their own (see OWN_INSTRUCTIONS in
        // translate.js) do their work here for arguments of the common types, as the function
        // itself would, and call it for any other.
        case 30: // STRING_LENGTH
          u = R[code[pc + 4]];
          if (typeof u === 'string') {
            R[code[pc + 1]] = u.length;
            break;
          }
          r = libraries[code[pc + 2]](run, u);
          made(run, r);
          R[code[pc + 1]] = r;
          break;
        case 31: // STRING_FIND
          u = R[code[pc + 4]];
          v = R[code[pc + 5]];
          if (typeof u === 'string' && typeof v === 'string' && v.length > 0) {
            R[code[pc + 1]] = u.indexOf(v);
            break;
          }
          r = libraries[code[pc + 2]](run, u, v);
          made(run, r);
          R[code[pc + 1]] = r;
          break;
        case 32: // STRING_SUBSTRING
          u = R[code[pc + 4]];
          v = R[code[pc + 5]];
          r = R[code[pc + 6]];
          // A part of a string is never longer than the string, nor the text of an integer than
          // a string may be: they are charged only.
          if (typeof u === 'string' && typeof v === 'number' && typeof r === 'number') {
            r = sub_string(u, v, r);
            charge_string(run, r);
          } else {
            r = libraries[code[pc + 2]](run, u, v, r);
            made(run, r);
          }
          R[code[pc + 1]] = r;
          break;
        case 33: // STRING_TO_STRING
          u = R[code[pc + 4]];
          if (typeof u === 'number') {
            r = String(u);
            charge_string(run, r);
          } else {
            r = libraries[code[pc + 2]](run, u);
            made(run, r);
          }
          R[code[pc + 1]] = r;
          break;
        // The operators with an integer constant on their right, the third operand (see
        // IMMEDIATE_OPERATORS in translate.js), as their register forms.
        case 34: // ADD_I
          u = R[code[pc + 2]];
          if (typeof u === 'number') {
            R[code[pc + 1]] = make_int(u + code[pc + 3]);
            break;
          }
          r = op_add(u, code[pc + 3]);
          if (typeof r === 'string') charge_string(run, r);
          R[code[pc + 1]] = r;
          break;
        case 35: // SUB_I
          u = R[code[pc + 2]];
          R[code[pc + 1]] =
            typeof u === 'number'
              ? make_int(u - code[pc + 3])
              : binary_value(OP.SUB, u, code[pc + 3]);
          break;
        case 36: // MUL_I
          u = R[code[pc + 2]];
          R[code[pc + 1]] =
            typeof u === 'number'
              ? make_int(u * code[pc + 3])
              : binary_value(OP.MUL, u, code[pc + 3]);
          break;
        case 37: // IDIV_I
          u = R[code[pc + 2]];
          R[code[pc + 1]] =
            typeof u === 'number'
              ? int_idiv(u, code[pc + 3])
              : binary_value(OP.IDIV, u, code[pc + 3]);
          break;
        case 38: // REM_I
          u = R[code[pc + 2]];
          R[code[pc + 1]] =
            typeof u === 'number' ? (u % code[pc + 3]) | 0 : binary_value(OP.REM, u, code[pc + 3]);
          break;
        case 39: // B_AND_I
          u = R[code[pc + 2]];
          R[code[pc + 1]] =
            typeof u === 'number' ? u & code[pc + 3] : binary_value(OP.B_AND, u, code[pc + 3]);
          break;
        case 40: // B_LSHIFT_I
          u = R[code[pc + 2]];
          R[code[pc + 1]] =
            typeof u === 'number' ? u << code[pc + 3] : binary_value(OP.B_LSHIFT, u, code[pc + 3]);
          break;
        case 41: // B_RSSHIFT_I
          u = R[code[pc + 2]];
          R[code[pc + 1]] =
            typeof u === 'number' ? u >> code[pc + 3] : binary_value(OP.B_RSSHIFT, u, code[pc + 3]);
          break;
        case 11: // CALL_LIB
          // The operands past the call's count name register 0, which every function that calls
          // has; the library function ignores the arguments past its own count.
          r = libraries[code[pc + 2]](
            run,
            R[code[pc + 4]],
            R[code[pc + 5]],
            R[code[pc + 6]],
            R[code[pc + 7]]
          );
          made(run, r);
          R[code[pc + 1]] = r;
          break;
        case 12: // JUMP
          if ((used += code[pc + 7]) > check_at) check_at = budget_check(run, left, used);
          pc = code[pc + 1];
          continue;
        case 13: // BRANCH
          if ((used += code[pc + 7]) > check_at) check_at = budget_check(run, left, used);
          if (to_bool(R[code[pc + 2]]) !== true) {
            pc = code[pc + 1];
            continue;
          }
          used += code[pc + 6];
          break;
        case 14: // BRANCH_COMPARE
        case 43: // BRANCH_COMPARE_I
          if ((used += code[pc + 7]) > check_at) check_at = budget_check(run, left, used);
          v = code[pc] === 14 ? R[code[pc + 3]] : code[pc + 3];
          if (!comparison_holds(code[pc + 5], R[code[pc + 2]], v)) {
            pc = code[pc + 1];
            continue;
          }
          used += code[pc + 6];
          break;
        case 15: // RETURN
          if ((used += code[pc + 7]) > check_at) check_at = budget_check(run, left, used);
          run.instructions_left = left - used;
          return R[code[pc + 2]];
        case 16: // LOOP_COMPARE
        case 44: // LOOP_COMPARE_I
          if ((used += code[pc + 7]) > check_at) check_at = budget_check(run, left, used);
          v = code[pc] === 16 ? R[code[pc + 3]] : code[pc + 3];
          pc = comparison_holds(code[pc + 5], R[code[pc + 2]], v) ? code[pc + 6] : code[pc + 1];
          continue;
        case 17: // STEP_LOOP_COMPARE
        case 45: // STEP_LOOP_COMPARE_I
          R[code[pc + 4]] = op_add_number(R[code[pc + 4]], 1);
          if ((used += code[pc + 7]) > check_at) check_at = budget_check(run, left, used);
          v = code[pc] === 17 ? R[code[pc + 3]] : code[pc + 3];
          pc = comparison_holds(code[pc + 5], R[code[pc + 2]], v) ? code[pc + 6] : code[pc + 1];
          continue;
        default:
          throw runtime_error(TEXTS.bad_translation);
      }
      pc += RM_WIDTH;
    }
  } catch (e) {
    // The frame shows where the run stopped: at the instruction the failing one was made from.
    frame.pc = t.origins[pc / RM_WIDTH];
    throw e;
  }
}

// Whether the comparison of mask (see COMPARISON_MASKS) holds for u and v: integers compare at
// once, anything else by the general rules.
function comparison_holds(mask, u, v) {
  if (typeof u === 'number' && typeof v === 'number')
    return (mask & (u < v ? 1 : u === v ? 2 : 4)) !== 0;
  return to_bool(binary_value(COMPARISON_OPERATORS[mask], u, v)) === true;
}
