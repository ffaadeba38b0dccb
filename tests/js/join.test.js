// How the build joins a program's ES modules into the one classic script a page carries
// (cmake/join_text.cmake, run by cmake as the build runs it), on small modules made here.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import {mkdtempSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import vm from 'node:vm';

const JOIN = new URL('../../cmake/join_text.cmake', import.meta.url).pathname;

// Joins the modules (name -> text, in the order given) and gives the script, or the error.
function joined(modules) {
  const folder = mkdtempSync(join(tmpdir(), 'lanyou-join-'));
  try {
    const inputs = Object.entries(modules).map(([name, text]) => {
      writeFileSync(join(folder, name), text, 'latin1');
      return join(folder, name);
    });
    const output = join(folder, 'joined.js');
    const run = spawnSync(
      'cmake',
      ['-DINPUTS=' + inputs.join(','), '-DOUTPUT=' + output, '-DMODULES=ON', '-P', JOIN],
      {encoding: 'utf8'}
    );
    return run.status === 0 ? {script: readFileSync(output, 'utf8')} : {error: run.stderr};
  } finally {
    rmSync(folder, {recursive: true, force: true});
  }
}

test('the modules become one strict classic script that runs as they would', () => {
  const {script} = joined({
    'a.js': '// A\nexport var base = 40;\nexport function add(n) {\n  return base + n;\n}\n',
    'b.js': "import {\n  add,\n  base\n} from './a.js';\n\n  export const two = add(2) - base;\n",
    'main.js':
      "import {add} from './a.js';\nimport {two} from './b.js';\nresult.push(add(two), typeof this);\n"
  });
  assert.doesNotMatch(script, /import|export/);
  const context = {result: []};
  vm.runInNewContext(script, context);
  assert.deepEqual(context.result, [42, 'undefined']);
});

test('what the join cannot take as it stands is refused, naming the file', () => {
  const cases = [
    [
      {'a.js': 'export var x = 1;\n', 'b.js': 'var x = 2;\n'},
      /x is declared by both .*a\.js and .*b\.js/
    ],
    [
      {'a.js': "import {y} from './elsewhere.js';\n"},
      /imports .*elsewhere\.js, which is not among/
    ],
    [{'a.js': 'export default 1;\n'}, /a\.js: export of a form/],
    [{'a.js': "import * as all from './a.js';\n"}, /a\.js: import of a form/],
    [{'a.js': "var text = '\u00e9';\n"}, /a\.js holds a byte beyond ASCII/]
  ];
  for (const [modules, expected] of cases) {
    const result = joined(modules);
    // cmake wraps its messages: read them as one line.
    assert.match(String(result.error).replace(/\s+/g, ' '), expected);
  }
});
