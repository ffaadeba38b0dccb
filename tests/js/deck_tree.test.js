// The runtime's own reading of a deck's XML text (runtime/wml_deck_tree.js): the tree it makes
// of the plain shape the filter writes, read as an XML parser reads it, and the texts it leaves
// to the engine's parser.
import {test} from 'node:test';
import assert from 'node:assert/strict';

import {readDeckTree} from '../../runtime/wml_deck_tree.js';

// The tree as nested arrays: [name, [attributes...], children...], text as strings.
function shape(node) {
  if (node.nodeType === 3) return node.data;
  const out = [node.localName, node.attributes.slice()];
  for (let child = node.firstChild; child; child = child.nextSibling) out.push(shape(child));
  return out;
}

test('the plain shape is read as XML reads it', () => {
  const cases = [
    // text, tree
    ['<wml/>', ['wml', []]],
    ['\n<wml>\n</wml>\n', ['wml', [], '\n']],
    [
      '<wml><card id="a" title=\'b\'><p>x<br/>y <b >z</b ></p></card></wml>',
      [
        'wml',
        [],
        ['card', ['id', 'a', 'title', 'b'], ['p', [], 'x', ['br', []], 'y ', ['b', [], 'z']]]
      ]
    ],
    // References, and "</script>" or line separators as text.
    [
      '<wml a="&lt;&amp;&gt;&quot;&apos;">&#x4e2d;&#20013;&#x1F600; &lt;/script&gt;\u2028\u2029</wml>',
      ['wml', ['a', '<&>"\''], '\u4e2d\u4e2d\u{1f600} </script>\u2028\u2029']
    ],
    // Line ends read as line feeds; white space in a value as spaces, unless written as a reference.
    ['<wml a="x\r\ny\tz\n&#10;&#9;">a\r\nb\rc</wml>', ['wml', ['a', 'x y z \n\t'], 'a\nb\nc']],
    [' <wml  a = "1"\nb="2"/>', ['wml', ['a', '1', 'b', '2']]],
    ['<wml a="' + 'v'.repeat(200000) + '"/>', ['wml', ['a', 'v'.repeat(200000)]]]
  ];
  for (const [text, tree] of cases) {
    const root = readDeckTree(text);
    assert.ok(root, text.slice(0, 80));
    assert.deepEqual(shape(root), tree, text.slice(0, 80));
  }
});

test('other texts are left to the engine', () => {
  const texts = [
    '',
    'plain text',
    '<wml><!-- note --></wml>',
    '<wml><![CDATA[x]]></wml>',
    '<!DOCTYPE wml><wml/>',
    '<?xml version="1.0"?><wml/>',
    '<wml><?pi x?></wml>',
    '<wml:wml/>',
    '<wml x:a="1"/>',
    '<wml>&nbsp;</wml>',
    '<wml>a & b</wml>',
    '<wml>&#0;</wml>',
    '<wml>&#xD800;</wml>',
    '<wml>\u0001</wml>',
    '<wml>]]></wml>',
    '<wml><p></wml>',
    '<wml></p></wml>',
    '<wml>',
    '<wml/><wml/>',
    '<wml/>x',
    'x<wml/>',
    '<wml a="1" a="2"/>',
    '<wml a="1"b="2"/>',
    '<wml a=1/>',
    '<wml a="<"/>',
    '<wml a="1/>',
    '<wml>a < b</wml>',
    '<\u4e2d/>'
  ];
  for (const text of texts) assert.equal(readDeckTree(text), null, text);
});

test('the nodes answer as DOM nodes do', () => {
  const root = readDeckTree(
    '<wml><card><p>a<b>b<timer name="t"/></b>c</p><do type="x"><go href="/"/></do><timer/></card></wml>'
  );
  const card = root.firstChild;
  assert.equal(root.nodeType, 1);
  assert.equal(card.firstChild.firstChild.nodeType, 3);
  assert.equal(card.textContent, 'abc');
  assert.equal(card.getAttribute('id'), null);
  assert.equal(card.getElementsByTagName('timer')[0].getAttribute('name'), 't');
  assert.equal(card.getElementsByTagName('timer').length, 2);
  assert.equal(card.getElementsByTagName('go')[0].getAttribute('href'), '/');
  assert.equal(root.getAttribute('constructor'), null);
});
