// The WMLScript engine's own modules in node: the lexer, the compiler against the units Kannel's
// wmlsc compiled, the verifier on damaged units, and the machine running units from source and
// compiled alike.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {readdirSync} from 'node:fs';

import {tokenize} from '../../wmlscript/lexer.js';
import {compile_source, compile_unit} from '../../wmlscript/compiler.js';
import {translate_function} from '../../wmlscript/translate.js';
import {disassemble_unit} from '../../wmlscript/disassembler.js';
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

test('a unit address is resolved against the deck or unit that calls it, whichever that is', async () => {
  // One host whose deck moves between folders; each unit names the address it was loaded from,
  // and outer.wmls calls the unit.wmls beside it.
  let deck = '';
  const loaded = [];
  const host = unitHost();
  host.getDeckUrl = () => deck;
  host.load = (url, done) => {
    loaded.push(url);
    const text = url.endsWith('outer.wmls')
      ? 'use url Near "unit.wmls"; extern function f() { return Near#f(); }'
      : 'extern function f() { return "' + url + '"; }';
    setTimeout(() => done({status: 200, contentType: 'text/vnd.wap.wmlscript', text: text}), 0);
  };
  const call = (from, unit) =>
    new Promise((resolve) => {
      deck = from;
      run_call(unit, 'f', '', host, resolve);
    });
  // [deck, unit address, the unit that answers, what the call loads]
  const cases = [
    ['http://h/a/d.wml', 'unit.wmls', 'http://h/a/unit.wmls', ['http://h/a/unit.wmls']],
    ['http://h/b/d.wml', 'unit.wmls', 'http://h/b/unit.wmls', ['http://h/b/unit.wmls']],
    ['http://h/a/d.wml', '../b/unit.wmls#x', 'http://h/b/unit.wmls', []],
    ['http://h/a/d.wml', 'unit.wmls', 'http://h/a/unit.wmls', []],
    ['http://h/c/d.wml', '/b/outer.wmls', 'http://h/b/unit.wmls', ['http://h/b/outer.wmls']]
  ];
  for (const [from, unit, answer, loads] of cases) {
    loaded.length = 0;
    const result = await call(from, unit);
    assert.deepEqual(
      [result.ok, result.value, loaded],
      [true, 'string:' + answer, loads],
      from + ' ' + unit
    );
  }
});

test('every frame starts with its own variables, whether its function runs translated or not', async () => {
  // pad runs translated (it calls no function), depth in the instruction loop; each call of
  // either starts from empty variables, and a frame's variables outlive the frames it calls.
  const text = [
    'function pad(x) { var s; s += x; return s + "."; }',
    'function depth(n) { var mine = n; if (n > 0) depth(n - 1); return mine; }',
    'extern function f() { return pad("a") + pad("b") + depth(3) + pad(depth(2)); }'
  ].join('\n');
  const host = unitHost();
  host.load = (url, done) =>
    setTimeout(() => done({status: 200, contentType: 'text/vnd.wap.wmlscript', text: text}), 0);
  for (let round = 0; round < 2; round++) {
    const result = await new Promise((resolve) => run_call('frames.wmls', 'f', '', host, resolve));
    assert.deepEqual([result.ok, result.value], [true, 'string:a.b.32.'], 'round ' + round);
  }
});

// A unit whose functions fail on known lines, and a host that serves it (compiled, compile_unit's
// answer for it) from its source as a .wmls, or as the bytes of a .wmlsc, which have no lines; any
// other address is a text over the host's bound for a load.
const FAILING = [
  'extern function looped(n) {',
  '  var a = n && true;',
  '  Lang.abort("in the loop");',
  '}',
  'extern function translated(n) {',
  '  var i = 0;',
  '  while (i < n) { i++; }',
  '  Lang.abort("translated");',
  '}',
  'extern function spin() {',
  '  var i = 0; while (true) { i++; }',
  '}',
  'extern function deep(n) {',
  '  return deep(n + 1);',
  '}',
  'extern function library() {',
  '  var s = "x";',
  '  while (true) s = String.replace(s, "x", "xx");',
  '}',
  'extern function spinLooped() {',
  '  var a = true && true;',
  '  while (true) { a = !a; }',
  '}',
  'extern function join() {',
  '  var s = "x";',
  '  while (true) s = s + s;',
  '}',
  'extern function load() {',
  '  return URL.loadString("big.txt", "text/plain");',
  '}'
].join('\n');

function failingHost(compiled) {
  const host = unitHost();
  host.maxInstructions = 100000;
  host.maxLoadBytes = 4096;
  host.load = (url, done) => {
    let response = {status: 200, contentType: 'text/plain', text: 'x'.repeat(8192)};
    if (url.endsWith('.wmlsc'))
      response = {
        status: 200,
        contentType: 'application/vnd.wap.wmlscriptc',
        bytes: new Uint8Array(compiled.bytes)
      };
    else if (url.endsWith('.wmls'))
      response = {status: 200, contentType: 'text/vnd.wap.wmlscript', text: FAILING};
    setTimeout(() => done(response), 0);
  };
  return host;
}

test('a failed run names the line of a source unit, the offset of a compiled one', async () => {
  const compiled = compile_unit(FAILING);
  const unit = decode_unit(new Uint8Array(compiled.bytes));
  // [function, arguments, message, source line, the instruction that fails, runs translated]
  const cases = [
    ['looped', '1', /in the loop/, 3, /Lang\.abort/, false],
    ['translated', '3', /translated/, 8, /Lang\.abort/, true],
    // The instruction budget is charged where a block ends: at the loop's jump.
    ['spin', '', /运行时间过长/, 11, /JUMP/, true],
    ['deep', '0', /调用层次过深/, 14, /^CALL \d/, false],
    ['library', '', /内存过多/, 18, /String\.replace/, true],
    ['spinLooped', '', /运行时间过长/, 22, /./, false],
    ['join', '', /内存过多/, 26, /^ADD$/, true],
    // Stopped when the host's answer comes, in the call that waited for it.
    ['load', '', /big\.txt/, 29, /URL\.loadString/, false]
  ];
  const host = failingHost(compiled);
  for (const [name, args, message, line, instruction, translated] of cases) {
    const index = unit.names[name];
    const f = unit.functions[index];
    const listing = disassemble_unit(new Uint8Array(compiled.bytes), null).functions[index];
    assert.equal(translate_function(f.program, f.args + f.locals) !== null, translated, name);
    for (const form of ['.wmls', '.wmlsc']) {
      const result = await new Promise((resolve) =>
        run_call('f' + form, name, args, host, resolve)
      );
      const what = name + form;
      assert.equal(result.ok, false, what);
      assert.match(result.error, message, what);
      const place = result.place;
      assert.deepEqual([place.functionIndex, place.name], [index, name], what);
      // The offset is that of the failing instruction, compiled from the line.
      const failing = listing.instructions.find((i) => i.offset === place.offset);
      assert.match(failing.text, instruction, what);
      assert.equal(compiled.lines[index][place.offset], line, what);
      assert.equal(place.line, form === '.wmls' ? line : null, what);
    }
  }
});
