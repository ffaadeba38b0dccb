// The units of tests/wmlscript/units as the WMLScript engine reads them in node: each source
// unit beside the one Kannel's wmlsc compiled from it, and a host that serves them as a deck's
// page would, from http://h.test/s/.
import {readFileSync} from 'node:fs';

export const UNITS = new URL('../wmlscript/units/', import.meta.url);
export const DECK = 'http://h.test/s/deck.wml';

export function unitText(name) {
  return readFileSync(new URL(name, UNITS), 'latin1');
}

export function unitBytes(name) {
  return new Uint8Array(readFileSync(new URL(name, UNITS)));
}

// A host whose loads read the units folder; the result of a run is reported to done.
export function unitHost() {
  const vars = {};
  return {
    getDeckUrl: () => DECK,
    getVar: (name) => vars[name],
    setVar: (name, value) => {
      vars[name] = String(value);
      return true;
    },
    go() {},
    prev() {},
    newContext() {},
    refresh() {},
    getCurrentCard: () => DECK,
    alert: (text, done) => done(),
    confirm: (text, ok, cancel, done) => done(true),
    prompt: (text, initial, done) => done(initial),
    showError() {},
    load(url, done) {
      const name = url.slice(url.lastIndexOf('/') + 1);
      let response;
      try {
        response = name.endsWith('.wmlsc')
          ? {status: 200, contentType: 'application/vnd.wap.wmlscriptc', bytes: unitBytes(name)}
          : {status: 200, contentType: 'text/vnd.wap.wmlscript', text: unitText(name)};
      } catch (error) {
        response = {status: 404, contentType: 'text/plain', text: ''};
      }
      setTimeout(() => done(response), 0);
    }
  };
}
