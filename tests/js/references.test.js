// WML variable references and the fields a go sends, as the runtime and the page script share
// them (runtime/wml_references.js).
import {test} from 'node:test';
import assert from 'node:assert/strict';

import {
  encodePairs,
  getSubmission,
  queryPairs,
  substituteReferences
} from '../../runtime/wml_references.js';

const VARIABLES = {name: 'A b&c', pct: '50%25+off', self: '$(self)', empty: '', x_1: 'x'};
const valueOf = (name) => (name in VARIABLES ? VARIABLES[name] : '');

test('references resolve with their conversion, or the default one', () => {
  const cases = [
    // text, default conversion, expected
    ['$name and $(name)', 'noesc', 'A b&c and A b&c'],
    ['$(name:e)|$(name:escape)|$( name : E )', 'noesc', 'A%20b%26c|A%20b%26c|A%20b%26c'],
    [
      '$(pct:u)|$(pct:unesc)|$(pct:n)|$(pct:noesc)',
      'escape',
      '50% off|50% off|50%25+off|50%25+off'
    ],
    ['$(name)', 'escape', 'A%20b%26c'],
    ['$(name:other)', 'escape', 'A b&c'],
    ['$$name costs $$5', 'noesc', '$name costs $5'],
    ['$self stays $self', 'noesc', '$(self) stays $(self)'],
    ['[$empty][$unset][$x_1y][$(x_1)y]', 'noesc', '[][][][xy]'],
    ['$ 1 and $(', 'noesc', '$ 1 and $('],
    ['%zz', 'unesc', '%zz']
  ];
  for (const [text, conversion, expected] of cases) {
    assert.equal(substituteReferences(text, valueOf, conversion), expected, text);
  }
  assert.equal(substituteReferences(null, valueOf, 'noesc'), '');
  assert.equal(
    substituteReferences('$(pct:u)', () => '%E4%B8%AD%', 'noesc'),
    '%E4%B8%AD%'
  );
});

test('what references add stops at the bound, never inside a character', () => {
  const long = {a: 'abcd', b: 'x\ud83d\ude00yz', c: 'never'};
  const limits = {text: 6, cut: false};
  const text = substituteReferences('$a-$b-$c-$c', (name) => long[name], 'noesc', limits);
  assert.deepEqual([text, limits], ['abcd-x-n-', {text: 0, cut: true}]);
  const unbounded = {text: 100, cut: false};
  substituteReferences('$a', (name) => long[name], 'noesc', unbounded);
  assert.deepEqual(unbounded, {text: 96, cut: false});
});

test('a query passes through a form only when its bytes would stay the same', () => {
  const cases = [
    // query, page in UTF-8, expected pairs
    [
      'a=1&b=x+y%21&&c=',
      false,
      [
        ['a', '1'],
        ['b', 'x y!'],
        ['c', '']
      ]
    ],
    ['', false, []],
    ['flag', true, null],
    ['a=%zz', true, null],
    ['q=%E4%B8%AD', true, [['q', '\u4e2d']]],
    ['q=%E4%B8%AD', false, null]
  ];
  for (const [query, utf8, expected] of cases) {
    assert.deepEqual(queryPairs(query, utf8), expected, query);
  }
  assert.equal(
    encodePairs([
      ['a b', '1&2'],
      ['\u4e2d', '']
    ]),
    'a%20b=1%262&%E4%B8%AD='
  );
});

test('a GET keeps the query of its address and adds its fields after it', () => {
  const fields = [['n', 'v w']];
  const cases = [
    [
      'http://h.test/a?x=1#top',
      {
        action: 'http://h.test/a#top',
        pairs: [
          ['x', '1'],
          ['n', 'v w']
        ]
      }
    ],
    ['http://h.test/a', {action: 'http://h.test/a', pairs: [['n', 'v w']]}],
    ['http://h.test/a?keep#top', {address: 'http://h.test/a?keep&n=v%20w#top'}],
    ['http://h.test/a?q=%zz', {address: 'http://h.test/a?q=%zz&n=v%20w'}]
  ];
  for (const [action, expected] of cases) {
    assert.deepEqual(getSubmission(action, fields, true), expected, action);
  }
});
