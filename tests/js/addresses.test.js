// Which addresses a deck may follow and how they resolve (runtime/wml_addresses.js), for a deck
// of the web and for one read from disk. The module reads the page's address from location and
// document.baseURI, which these tests set as a page of that address would have them.
import {test} from 'node:test';
import assert from 'node:assert/strict';

import {followable, resolve, schemeOf} from '../../runtime/wml_addresses.js';

function atPage(address) {
  globalThis.location = new URL(address);
  globalThis.document = {baseURI: address};
}

test('a deck of the web follows http, https and relative addresses only', () => {
  atPage('http://h.test/wap/deck.wml');
  const cases = [
    // address, followable, scheme
    ['next.wml', true, ''],
    ['HTTPS://h.test/', true, 'https'],
    ['java\tscript:alert(1)', false, 'javascript'],
    ['\u0001 javascript:alert(1)', false, 'javascript'],
    ['file:///etc/passwd', false, 'file'],
    ['lanyou-deck:///x.wml', false, 'lanyou-deck'],
    ['wtai://wp/mc;123', false, 'wtai']
  ];
  for (const [address, follows, scheme] of cases) {
    assert.deepEqual([followable(address), schemeOf(address)], [follows, scheme], address);
  }
  const resolved = [
    ['next.wml#c2', 'http://h.test/wap/next.wml#c2'],
    ['  ../top.wml  ', 'http://h.test/top.wml'],
    ['#card', 'http://h.test/wap/deck.wml#card'],
    ['file:///tmp/x.wml', 'file:///tmp/x.wml'],
    ['http://[bad', null]
  ];
  for (const [address, expected] of resolved) {
    const url = resolve(address);
    assert.equal(url && url.href, expected, address);
  }
});

test('a deck read from disk also reaches local decks and files, as its own scheme', () => {
  atPage('lanyou-deck:///home/u/decks/deck.wml');
  assert.deepEqual(['file:///tmp/a.wml', 'lanyou-deck:///b.wml', 'ftp://h.test/'].map(followable), [
    true,
    true,
    false
  ]);
  const resolved = [
    ['file:///tmp/a.wml?x=1#c', 'lanyou-deck:///tmp/a.wml?x=1#c'],
    ['file://localhost/tmp/a.wml', 'lanyou-deck:///tmp/a.wml'],
    ['file://elsewhere/tmp/a.wml', 'file://elsewhere/tmp/a.wml'],
    ['other.wml', 'lanyou-deck:///home/u/decks/other.wml']
  ];
  for (const [address, expected] of resolved) {
    assert.equal(resolve(address).href, expected, address);
  }
});
