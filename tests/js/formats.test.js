// The format attribute of an input (runtime/wml_formats.js): which masks are read, and which
// values fit them.
import {test} from 'node:test';
import assert from 'node:assert/strict';

import {fitsFormat, parseFormat} from '../../runtime/wml_formats.js';

test('malformed or absent masks are ignored', () => {
  for (const mask of [null, '', 'Q', 'N\\', '*', '3N*a', 'NZ', '0N']) {
    assert.equal(parseFormat(mask), null, String(mask));
  }
  assert.deepEqual(parseFormat('\\(N*x'), {
    items: [{literal: '('}, {kind: 'N'}],
    tail: {kind: 'x', max: Infinity}
  });
});

test('values fit a mask position by position, then its tail', () => {
  const cases = [
    // mask, value, fits
    ['NNNN', '2024', true],
    ['NNNN', '202', false],
    ['NNNN', '20245', false],
    ['NNNN', '20a4', false],
    ['A', 'Q', true],
    ['A', '!', true],
    ['A', 'q', false],
    ['A', '5', false],
    ['a', 'q', true],
    ['n', '7', true],
    ['n', '-', true],
    ['n', 'x', false],
    ['n', '\u4e2d', false],
    ['X', 'Q7', false],
    ['XX', 'Q7', true],
    ['x', 'Q', false],
    ['M', '\u4e2d', true],
    ['\\(NNN\\)', '(123)', true],
    ['\\(NNN\\)', '[123]', false],
    ['4N', '', true],
    ['4N', '1234', true],
    ['4N', '12345', false],
    ['A*a', 'Hello', true],
    ['A*a', 'HeLlo', false],
    ['*M', '\ud83d\ude00\u4e2d', true],
    ['2M', '\ud83d\ude00\u4e2d', true]
  ];
  for (const [mask, value, fits] of cases) {
    assert.equal(fitsFormat(parseFormat(mask), value), fits, mask + ' ' + value);
  }
});
