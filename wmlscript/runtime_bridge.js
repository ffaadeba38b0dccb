// Joins the engine to the page's WML runtime: the runtime's window.lanyouWml object becomes the
// engine's host, and units load through the page's own network path. Start at runtime_engine.
//
// The runtime calls engine.run(unitUrl, functionName, argumentText, lanyouWml) for a go to
// "unit.wmls#function(arguments)"; LanyouWmlScript.runtimeEngine is that engine, and it registers
// itself with the runtime when the runtime is there.

import {run_call} from './engine.js';

// Loads a unit or a string with fetch from the page, so through the filtering proxy and the
// routing like any other request of the tab, within the engine's bounds: a body that announces
// more than limits.maxBytes is not read at all, one that grows past it is cut off as it streams
// in, and a load that takes longer than limits.maxMilliseconds is given up; each aborts the
// request, so the page holds no more than the bound and the connection closes.
function load_through_page(url, done, limits) {
  var max_bytes = limits && limits.maxBytes > 0 ? limits.maxBytes : Infinity;
  var max_milliseconds = limits && limits.maxMilliseconds > 0 ? limits.maxMilliseconds : 0;
  var controller = new AbortController();
  var answered = false;
  var timer = null;
  // The answer goes to the engine from a task of its own, outside the promises below, so that a
  // fault of the engine reaches the page's console instead of their catch.
  function answer(response) {
    if (answered) return;
    answered = true;
    if (timer !== null) clearTimeout(timer);
    controller.abort();
    setTimeout(function () { done(response); }, 0);
  }
  if (max_milliseconds > 0) timer = setTimeout(function () { answer({ status: 0, exceeded: 'time' }); }, max_milliseconds);
  fetch(url, { signal: controller.signal }).then(function (response) {
    // A failed load answers with its status alone; its body is never read.
    if (!response.ok || !response.body) return answer({ status: response.status });
    var announced = Number(response.headers.get('Content-Length'));
    if (announced > max_bytes) return answer({ status: response.status, exceeded: 'size' });
    var reader = response.body.getReader();
    var chunks = [];
    var total = 0;
    function next(part) {
      if (answered) return undefined;
      if (part.done) {
        return answer({ status: response.status, contentType: response.headers.get('Content-Type') || '',
          bytes: joined(chunks, total) });
      }
      total += part.value.byteLength;
      if (total > max_bytes) return answer({ status: response.status, exceeded: 'size' });
      chunks.push(part.value);
      return reader.read().then(next);
    }
    return reader.read().then(next);
  }).catch(function () { answer({ status: 0 }); });
}

function joined(chunks, total) {
  var bytes = new Uint8Array(total);
  var at = 0;
  chunks.forEach(function (chunk) {
    bytes.set(chunk, at);
    at += chunk.byteLength;
  });
  return bytes;
}

var runtime_hosts = new WeakMap();
var RUNTIME_BOUNDS = ['maxInstructions', 'maxMilliseconds', 'maxMemoryBytes', 'maxLoadBytes', 'maxLoadMilliseconds'];

// One host per runtime object, so a deck keeps its loaded units for its whole life.
function host_for_runtime(wml) {
  var host = runtime_hosts.get(wml);
  if (host !== undefined) return host;
  function deck() { return String(location.href).replace(/#.*$/, ''); }
  host = {
    getDeckUrl: deck,
    getVar: function (name) { return wml.getVar(name); },
    setVar: function (name, value) { return wml.setVar(name, value) !== false; },
    go: function (url) { wml.go(url); },
    prev: function () { wml.prev(); },
    newContext: function () { wml.newContext(); },
    refresh: function () { wml.refresh(); },
    getCurrentCard: function () {
      var id = wml.getCurrentCard();
      return id ? deck() + '#' + id : deck();
    },
    alert: function (text, done) { wml.alert(text, done); },
    confirm: function (text, ok, cancel, done) { wml.confirm(text, ok, cancel, function (answer) { done(answer === true); }); },
    // A cancelled prompt gives the empty string.
    prompt: function (text, initial, done) { wml.prompt(text, initial, function (answer) { done(answer === null ? '' : answer); }); },
    load: load_through_page,
    showError: function (text) {
      if (typeof wml.showMessage === 'function') wml.showMessage(text);
      else wml.alert(text, function () {});
    }
  };
  // A runtime may bound its scripts more tightly than the engine's defaults.
  RUNTIME_BOUNDS.forEach(function (name) {
    if (typeof wml[name] === 'number') host[name] = wml[name];
  });
  runtime_hosts.set(wml, host);
  return host;
}

export var runtime_engine = Object.freeze({
  run: function (unit_url, function_name, argument_text, wml) {
    run_call(String(unit_url), String(function_name), String(argument_text || ''), host_for_runtime(wml), function () {});
  }
});

function register_with_runtime() {
  var wml = typeof window !== 'undefined' ? window.lanyouWml : undefined;
  if (wml && typeof wml.registerScriptEngine === 'function') {
    wml.registerScriptEngine(runtime_engine);
    return true;
  }
  return false;
}

// Registers now when the runtime already runs, otherwise once the page has parsed.
export function attach_to_runtime() {
  if (typeof document !== 'undefined' && typeof window !== 'undefined' && !register_with_runtime()) {
    document.addEventListener('DOMContentLoaded', register_with_runtime);
    window.addEventListener('load', register_with_runtime);
  }
}
