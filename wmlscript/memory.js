// The memory budget of one script run: every string the machine makes, every frame it enters,
// the operand stack's growth, the browser variables it sets and the units it loads are charged
// in bytes as they are made; when the charges could have taken the run past its budget, the
// machine counts what it still holds and stops the script when that is over the budget. Start at
// charge_memory.
//
// The count is an accounting, not a measure of the heap: a string counts two bytes a character
// plus a value's room, once for every place that holds it (a string in two variables counts
// twice), so the count only errs on the side of stopping. What a run made and then dropped is
// the garbage collector's and does not count.

import { WmlsError, bounded_string } from './values.js';
import { TEXTS } from './texts.js';

export var DEFAULT_MEMORY_BYTES = 64 * 1024 * 1024;
// The room of one value, of one variable or stack slot, and of a frame besides its variables.
export var VALUE_BYTES = 16;
export var FRAME_BYTES = 64;
// The operand stack is charged in steps of this many slots as it grows.
export var STACK_STEP = 1024;

export function MemoryBudget(limit) {
  this.limit = limit;
  // What the last count found held, and what has been charged since.
  this.held = 0;
  this.fresh = 0;
  // Charges since the last count that make a new count due.
  this.slack = limit;
  // Bytes the run handed to others for good: the browser variables it set (by name, the last
  // value counting) and the units it loaded.
  this.variables = Object.create(null);
  this.kept = 0;
}

export function value_bytes(v) {
  return typeof v === 'string' ? VALUE_BYTES + 2 * v.length : VALUE_BYTES;
}

export function memory_exhausted() {
  return new WmlsError('runtime', TEXTS.too_much_memory);
}

// What the machine holds now: its operand stack, every frame's variables, and what it kept.
function held_bytes(run) {
  var total = run.memory.kept + run.stack.length * VALUE_BYTES;
  var stack = run.stack;
  for (var i = 0; i < stack.length; i++)
    if (typeof stack[i] === 'string') total += 2 * stack[i].length;
  for (var f = 0; f < run.frames.length; f++) {
    var locals = run.frames[f].locals;
    total += FRAME_BYTES;
    for (var k = 0; k < locals.length; k++) total += value_bytes(locals[k]);
  }
  return total;
}

// Charges bytes just made and stops the script when the run holds more than its budget. A count
// is due once the charges since the last one could fill what was left; it is never due sooner
// than after a sixteenth of the budget, so a run close to its budget does not count at every
// step, and may pass the budget by that much before it stops.
export function charge_memory(run, bytes) {
  var m = run.memory;
  m.fresh += bytes;
  if (m.fresh <= m.slack) return;
  m.held = held_bytes(run);
  m.fresh = 0;
  if (m.held > m.limit) throw memory_exhausted();
  m.slack = Math.max(m.limit - m.held, m.limit / 16);
}

export function charge_string(run, s) {
  charge_memory(run, VALUE_BYTES + 2 * s.length);
}

// A string a library function is about to make, by its length: refused when it would be longer
// than a string may be, charged otherwise.
export function charge_string_length(run, length) {
  bounded_string({ length: length });
  charge_memory(run, VALUE_BYTES + 2 * length);
}

// Bytes the run gives away for good (a loaded unit): they stay charged until the run ends.
export function keep_memory(run, bytes) {
  run.memory.kept += bytes;
  charge_memory(run, bytes);
}

// A browser variable set to value: the variable's last value counts.
export function charge_variable(run, name, value) {
  var m = run.memory;
  var bytes = VALUE_BYTES + 2 * (name.length + value.length);
  m.kept += bytes - (m.variables[name] || 0);
  m.variables[name] = bytes;
  charge_memory(run, bytes);
}
