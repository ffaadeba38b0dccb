// The WMLScript engine's own modules in node: the lexer, the compiler against the units Kannel's
// wmlsc compiled, the verifier on damaged units, and the machine running units from source and
// compiled alike.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readdirSync} from 'node:fs';

import {tokenize} from '../../wmlscript/lexer.js';
import {compile_source} from '../../wmlscript/compiler.js';
import {decode_unit} from '../../wmlscript/bytecode.js';
import {run_call} from '../../wmlscript/engine.js';
import {UNITS, unitBytes, unitHost, unitText} from './wmlscript_units.js';

test('the lexer reads names, literals, operators and comments, counting lines', () => {
  const cases = [
    [
      'a += 1;',
      [
        ['name', 'a'],
        ['punct', '+='],
        ['integer', 1],
        ['punct', ';']
      ]
    ],
    [
      "'it\\'s' \"x\"",
      [
        ['string', "it's"],
        ['string', 'x']
      ]
    ],
    [
      '0x1F 010 1.5e1',
      [
        ['integer', 31],
        ['integer', 8],
        ['float', 15]
      ]
    ],
    ['// one\n/* two\n */ extern', [['keyword', 'extern']]],
    [
      'a >>>= b',
      [
        ['name', 'a'],
        ['punct', '>>>='],
        ['name', 'b']
      ]
    ]
  ];
  for (const [text, expected] of cases) {
    const tokens = tokenize(text);
    assert.equal(tokens.at(-1).type, 'end', text);
    // A float's value is a WmlsFloat, holding the number in .v.
    const read = tokens
      .slice(0, -1)
      .map((token) => [token.type, token.type === 'float' ? token.value.v : token.value]);
    assert.deepEqual(read, expected, text);
  }
  assert.equal(tokenize('a\n\nb').at(-1).line, 3);
  assert.throws(() => tokenize('/* open'), /第 1 行：注释没有结束/);
});

// What a compiled unit holds, as the verifier reads it: each extern function's argument count.
function externs(bytes) {
  const unit = decode_unit(bytes);
  return Object.fromEntries(
    Object.entries(unit.names).map(([name, i]) => [name, unit.functions[i].args])
  );
}

test('every unit compiles to one the verifier accepts, with the externs wmlsc found', () => {
  const sources = readdirSync(UNITS).filter(
    (name) => name.endsWith('.wmls') && name !== 'broken.wmls'
  );
  assert.ok(sources.length >= 10);
  for (const source of sources) {
    const ours = new Uint8Array(compile_source(unitText(source)));
    assert.deepEqual(externs(ours), externs(unitBytes(source + 'c')), source);
  }
  assert.throws(() => compile_source(unitText('broken.wmls')), /第 2 行/);
});

test('the verifier refuses damaged compiled units', () => {
  const good = unitBytes('operators.wmlsc');
  const damaged = [
    ['cut short', good.slice(0, good.length - 1)],
    ['another version', Uint8Array.from(good, (byte, i) => (i === 0 ? 0x31 : byte))],
    ['empty', new Uint8Array(0)]
  ];
  for (const [what, bytes] of damaged) {
    assert.throws(() => decode_unit(bytes), /已损坏|不是 WMLScript/, what);
  }
});

function run(unit, name, args) {
  return new Promise((resolve) => run_call(unit, name, args, unitHost(), resolve));
}

test('the machine gives the same results from source and from wmlsc units', async () => {
  const cases = [
    ['operators', 'add', "'1', 2", 'string:12'],
    ['operators', 'divide', '7, 2', 'float:3.5'],
    ['operators', 'idiv', '5, 0', 'invalid'],
    ['operators', 'shl', '1, 31', 'integer:-2147483648'],
    ['operators', 'compareAll', "'10', 9", 'string:truetruefalsefalsetrue'],
    ['operators', 'and', '0, invalid', 'boolean:false'],
    ['control', 'sumTo', '100', 'integer:5050'],
    ['control', 'factorial', '10', 'integer:3628800'],
    ['control', 'callLocal', '', 'integer:23'],
    ['lang', 'abs', "'-2.5'", 'float:2.5']
  ];
  for (const [unit, name, args, expected] of cases) {
    for (const form of ['.wmls', '.wmlsc']) {
      const result = await run(unit + form, name, args);
      assert.deepEqual(
        [result.ok, result.value],
        [true, expected],
        unit + form + ' ' + name + '(' + args + ')'
      );
    }
  }
});

test('the machine stops runaway and malformed calls with a message', async () => {
  const cases = [
    ['control.wmls', 'recurseForever', '1', /调用层次过深/],
    ['control.wmls', 'sumTo', '1, 2', /需要 1 个参数，而不是 2 个/],
    ['control.wmls', 'helper', '1, 2', /没有外部函数 helper/],
    ['missing.wmls', 'f', '', /无法载入/]
  ];
  for (const [unit, name, args, expected] of cases) {
    const result = await run(unit, name, args);
    assert.equal(result.ok, false, unit + ' ' + name);
    assert.match(result.error, expected);
    assert.equal(result.internal, false);
  }
});
