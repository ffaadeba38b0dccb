// The disassembler: a compiled unit as text, one line per instruction, read with the same
// instruction table as the verifier (bytecode.js), for tools that show a deck's scripts. Start at
// disassemble_unit.

import { INSTRUCTION_AT, decode_unit } from './bytecode.js';
import { LIBRARIES } from './libraries.js';
import { WmlsFloat, to_string } from './values.js';

// A constant as the listing shows it: integers and floats as numbers (a float always with a
// fraction), strings quoted.
function constant_text(c) {
  if (typeof c === 'number') return String(c);
  if (c instanceof WmlsFloat) return to_string(c);
  return quoted_text(c);
}

function quoted_text(s) {
  return (
    "'" +
    s.replace(/[\\'\u0000-\u001f\u007f]/g, function (ch) {
      var escapes = { '\\': '\\\\', "'": "\\'", '\n': '\\n', '\t': '\\t', '\r': '\\r' };
      if (escapes[ch] !== undefined) return escapes[ch];
      return '\\u' + ('000' + ch.charCodeAt(0).toString(16)).slice(-4);
    }) +
    "'"
  );
}

// What an instruction's operands name, after its operands in the listing; null for nothing.
// "after" is the offset of the next instruction.
function instruction_note(entry, n, at, after, unit, function_names) {
  var name = entry.name;
  if (/^T?JUMP_/.test(name)) return 'to ' + (/_FW/.test(name) ? after + n[0] : at - n[0]);
  if (/^LOAD_CONST/.test(name)) return constant_text(unit.constants[n[0]]);
  if (name === 'CALL' || name === 'CALL_S') {
    return function_names[n[0]] !== undefined ? function_names[n[0]] : 'function ' + n[0];
  }
  if (/^CALL_LIB/.test(name)) {
    var library = LIBRARIES[n[1]];
    return library.name + '.' + library.functions[n[0]][0];
  }
  if (/^CALL_URL/.test(name)) return quoted_text(unit.constants[n[0]]) + '#' + unit.constants[n[1]];
  return null;
}

// The instructions of one verified function's code: {offset, text, line} each, the line from
// lines (the source line by offset, as compile_unit gives it) or null.
function function_listing(code, unit, function_names, lines) {
  var listing = [];
  for (var pc = 0; pc < code.length;) {
    var at = pc;
    var op = code[pc++];
    var entry = INSTRUCTION_AT[op];
    var n = [];
    if (entry.small > 0) n.push(op & ((1 << entry.small) - 1));
    for (var k = n.length; k < entry.widths.length; k++) {
      var v = 0;
      for (var b = 0; b < entry.widths[k]; b++) v = v * 256 + code[pc++];
      n.push(v);
    }
    var note = instruction_note(entry, n, at, pc, unit, function_names);
    var text = [entry.name].concat(n).join(' ') + (note === null ? '' : ' ; ' + note);
    var line = lines && typeof lines[at] === 'number' ? lines[at] : null;
    listing.push({ offset: at, text: text, line: line });
  }
  return listing;
}

// Disassembles a compiled unit after verifying it (a unit that does not verify throws its
// WmlsError): {constants: [text], functions: [{index, name, params, locals, instructions}]},
// name being the extern name or null. lines, optional, is compile_unit's table of source lines.
export function disassemble_unit(bytes, lines) {
  var unit = decode_unit(bytes);
  var function_names = [];
  Object.keys(unit.names).forEach(function (name) {
    function_names[unit.names[name]] = name;
  });
  return {
    constants: unit.constants.map(constant_text),
    functions: unit.functions.map(function (f, index) {
      return {
        index: index,
        name: function_names[index] !== undefined ? function_names[index] : null,
        params: f.args,
        locals: f.locals,
        instructions: function_listing(f.code, unit, function_names, lines ? lines[index] : null)
      };
    })
  };
}
