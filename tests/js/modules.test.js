// The files that pages carry are ES modules: each parses on its own, and each module that needs
// no page evaluates on its own whatever module is imported first, so the order the build joins
// them in (runtime/, wmlscript/ and conversion/ CMakeLists.txt) is never what makes them work.
import {test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import {readdirSync} from 'node:fs';

const ROOT = new URL('../../', import.meta.url);

function scripts(folder) {
  return readdirSync(new URL(folder, ROOT))
    .filter((name) => name.endsWith('.js'))
    .map((name) => new URL(folder + name, ROOT));
}

const ALL = [...scripts('runtime/'), ...scripts('wmlscript/'), ...scripts('conversion/')];
// The modules that read the page (or, as entries, start the program) only when it is there.
const PAGE_BOUND = /\/(wml_runtime[a-z_]*|page_script|main)\.js$/;

test('every script file parses on its own', () => {
  assert.ok(ALL.length >= 20);
  for (const file of ALL) {
    execFileSync(process.execPath, ['--check', file.pathname], {stdio: 'pipe'});
  }
});

test('every module that needs no page evaluates when imported first', () => {
  const pure = ALL.filter((file) => !PAGE_BOUND.test(file.pathname));
  assert.ok(pure.length >= 15);
  for (const file of pure) {
    const code = 'await import(' + JSON.stringify(file.href) + ');';
    execFileSync(process.execPath, ['--input-type=module', '-e', code], {stdio: 'pipe'});
  }
});
