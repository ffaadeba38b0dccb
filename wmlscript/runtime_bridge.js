// Joins the engine to the page's WML runtime: the runtime's window.lanyouWml object becomes the
// engine's host, and units load through the page's own network path. Start at runtime_engine.
//
// The runtime calls engine.run(unitUrl, functionName, argumentText, lanyouWml) for a go to
// "unit.wmls#function(arguments)"; LanyouWmlScript.runtimeEngine is that engine, and it registers
// itself with the runtime when the runtime is there.

import { guarded, response_size, run_call } from './engine.js';
import { compile_unit } from './compiler.js';
import { disassemble_unit } from './disassembler.js';
import { response_text, to_bytes } from './responses.js';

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
    setTimeout(function () {
      done(response);
    }, 0);
  }
  if (max_milliseconds > 0)
    timer = setTimeout(function () {
      answer({ status: 0, exceeded: 'time' });
    }, max_milliseconds);
  fetch(url, { signal: controller.signal })
    .then(function (response) {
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
          return answer({
            status: response.status,
            contentType: response.headers.get('Content-Type') || '',
            bytes: joined(chunks, total)
          });
        }
        total += part.value.byteLength;
        if (total > max_bytes) return answer({ status: response.status, exceeded: 'size' });
        chunks.push(part.value);
        return reader.read().then(next);
      }
      return reader.read().then(next);
    })
    .catch(function () {
      answer({ status: 0 });
    });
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
var RUNTIME_BOUNDS = [
  'maxInstructions',
  'maxMilliseconds',
  'maxMemoryBytes',
  'maxLoadBytes',
  'maxLoadMilliseconds'
];

// One host per runtime object, so a deck keeps its loaded units for its whole life.
function host_for_runtime(wml) {
  var host = runtime_hosts.get(wml);
  if (host !== undefined) return host;
  function deck() {
    return String(location.href).replace(/#.*$/, '');
  }
  var log = log_for_runtime(wml);
  host = {
    getDeckUrl: deck,
    getVar: function (name) {
      return wml.getVar(name);
    },
    setVar: function (name, value) {
      return wml.setVar(name, value) !== false;
    },
    go: function (url) {
      wml.go(url);
    },
    prev: function () {
      wml.prev();
    },
    newContext: function () {
      wml.newContext();
    },
    refresh: function () {
      wml.refresh();
    },
    getCurrentCard: function () {
      var id = wml.getCurrentCard();
      return id ? deck() + '#' + id : deck();
    },
    alert: function (text, done) {
      wml.alert(text, done);
    },
    confirm: function (text, ok, cancel, done) {
      wml.confirm(text, ok, cancel, function (answer) {
        done(answer === true);
      });
    },
    // A cancelled prompt gives the empty string.
    prompt: function (text, initial, done) {
      wml.prompt(text, initial, function (answer) {
        done(answer === null ? '' : answer);
      });
    },
    load: function (url, done, limits) {
      load_through_page(
        url,
        function (response) {
          note_unit(log, url, response);
          done(response);
        },
        limits
      );
    },
    showError: function (text) {
      if (typeof wml.showMessage === 'function') wml.showMessage(text);
      else wml.alert(text, function () {});
    }
  };
  logged_calls(host, log);
  // A runtime may bound its scripts more tightly than the engine's defaults.
  RUNTIME_BOUNDS.forEach(function (name) {
    if (typeof wml[name] === 'number') host[name] = wml[name];
  });
  runtime_hosts.set(wml, host);
  return host;
}

export var runtime_engine = Object.freeze({
  run: function (unit_url, function_name, argument_text, wml) {
    run_call(
      String(unit_url),
      String(function_name),
      String(argument_text || ''),
      host_for_runtime(wml),
      function (result) {
        if (!result.ok)
          note_error(log_for_runtime(wml), String(unit_url), String(function_name), result);
      }
    );
  }
});

// ---- what the deck inspector reads --------------------------------------------------------

// Per runtime object: the units its scripts loaded, their calls into the browser's libraries and
// the errors they stopped at, each list bounded (the oldest entries go first).
var runtime_logs = new WeakMap();
var LOG_BOUNDS = { units: 32, calls: 200, errors: 50 };
// The most of a unit's source text kept for the inspector.
var KEPT_SOURCE_CHARS = 64 * 1024;
var LIBRARY_OF_CALL = {
  getVar: 'WMLBrowser',
  setVar: 'WMLBrowser',
  go: 'WMLBrowser',
  prev: 'WMLBrowser',
  newContext: 'WMLBrowser',
  refresh: 'WMLBrowser',
  getCurrentCard: 'WMLBrowser',
  alert: 'Dialogs',
  confirm: 'Dialogs',
  prompt: 'Dialogs'
};

function log_for_runtime(wml) {
  var log = runtime_logs.get(wml);
  if (log === undefined) {
    log = { units: [], calls: [], errors: [] };
    runtime_logs.set(wml, log);
  }
  return log;
}

function bounded_push(log, list, item) {
  log[list].push(item);
  if (log[list].length > LOG_BOUNDS[list]) log[list].shift();
}

function note_unit(log, url, response) {
  var entry = {
    url: String(url),
    status: response ? response.status | 0 : 0,
    contentType: '',
    size: 0,
    source: null,
    bytes: null
  };
  if (response && response.exceeded === undefined) {
    entry.contentType = String(response.contentType || '');
    entry.size = response_size(response);
    if (/wmlscriptc/i.test(entry.contentType) || /\.wmlsc$/i.test(entry.url))
      entry.bytes = to_bytes(response.bytes);
    else entry.source = response_text(response).slice(0, KEPT_SOURCE_CHARS);
  }
  bounded_push(log, 'units', entry);
}

// Each call a script makes into the host goes to the log with its arguments as text.
function logged_calls(host, log) {
  Object.keys(LIBRARY_OF_CALL).forEach(function (name) {
    var call = host[name];
    host[name] = function () {
      var args = Array.prototype.slice.call(arguments).filter(function (a) {
        return typeof a !== 'function';
      });
      bounded_push(log, 'calls', {
        library: LIBRARY_OF_CALL[name],
        name: name,
        args: args.map(String),
        at: Date.now()
      });
      return call.apply(host, arguments);
    };
  });
}

// Where a run stopped: the unit and function of its innermost frame, when it had entered one,
// the offset of the instruction that failed there and its source line (null for a unit loaded
// compiled); the offset is -1 when no function ran.
function note_error(log, unit_url, function_name, result) {
  var place = result.place;
  var entry = {
    unit: place ? place.unit : unit_url,
    function: place && place.name !== null ? place.name : function_name,
    functionIndex: place ? place.functionIndex : -1,
    offset: place ? place.offset : -1,
    line: place ? place.line : null,
    message: String(result.error)
  };
  bounded_push(log, 'errors', entry);
}

// JSON text of {units: [{url, status, contentType, size}], calls: [{library, name, args, at}],
// errors: [{unit, function, functionIndex, offset, line, message}]} for the runtime object
// `wml`; a unit's source or bytes stay here (unitListing reads them).
export function runtime_inspection(wml) {
  return JSON.stringify(
    wml ? log_for_runtime(wml) : { units: [], calls: [], errors: [] },
    function (key, value) {
      return key === 'bytes' || key === 'source' ? undefined : value;
    }
  );
}

// JSON text of the disassembly of the unit last loaded from `url` by the runtime object `wml`
// (disassemble's answer, or {error}), with the unit's source (null for a compiled unit): a source
// unit is compiled again, so that each instruction has its line.
export function runtime_unit_listing(wml, url) {
  var units = wml ? log_for_runtime(wml).units : [];
  var unit = null;
  for (var i = units.length - 1; i >= 0 && unit === null; i--)
    if (units[i].url === String(url)) unit = units[i];
  if (unit === null || (unit.source === null && unit.bytes === null))
    return JSON.stringify({ error: 'the unit is not kept' });
  var listing = guarded(function () {
    if (unit.bytes !== null) return disassemble_unit(unit.bytes, null);
    var compiled = compile_unit(unit.source);
    return disassemble_unit(new Uint8Array(compiled.bytes), compiled.lines);
  });
  listing.source = unit.source;
  return JSON.stringify(listing);
}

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
  if (
    typeof document !== 'undefined' &&
    typeof window !== 'undefined' &&
    !register_with_runtime()
  ) {
    document.addEventListener('DOMContentLoaded', register_with_runtime);
    window.addEventListener('load', register_with_runtime);
  }
}
