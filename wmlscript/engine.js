// The engine's entry point: sessions (one per deck, holding its loaded units), loading units in
// either form, calls from WML and the one global object the page sees. Start at
// LanyouWmlScript.run below.

import { INVALID, MAX_INT, WmlsError, make_float } from './values.js';
import { decode_unit } from './bytecode.js';
import { tokenize } from './lexer.js';
import { compile_unit } from './compiler.js';
import { resolve_url, strip_fragment } from './urls.js';
import { exceeded_text, response_text, to_bytes } from './responses.js';
import { media_type } from './libraries.js';
import { DEFAULT_MEMORY_BYTES, keep_memory } from './memory.js';
import { Run, enter_extern, execute, finish } from './machine.js';
import { runtime_engine, runtime_inspection, runtime_unit_listing } from './runtime_bridge.js';
import { TEXTS } from './texts.js';
import { disassemble_unit } from './disassembler.js';

var DEFAULT_LIMITS = {
  instructions: 10000000,
  milliseconds: 5000,
  memory: DEFAULT_MEMORY_BYTES,
  // What one load (a unit, or a string for URL.loadString) may bring and take.
  load_bytes: 1024 * 1024,
  load_milliseconds: 10000
};
var COMPILED_TYPE = 'application/vnd.wap.wmlscriptc';

function Session(host) {
  this.host = host;
  this.units = Object.create(null);
  this.random_state = (Math.random() * 4294967296) | 0 || 1;
  this.limits = {
    instructions: host.maxInstructions || DEFAULT_LIMITS.instructions,
    milliseconds: host.maxMilliseconds || DEFAULT_LIMITS.milliseconds,
    memory: host.maxMemoryBytes || DEFAULT_LIMITS.memory,
    load_bytes: host.maxLoadBytes || DEFAULT_LIMITS.load_bytes,
    load_milliseconds: host.maxLoadMilliseconds || DEFAULT_LIMITS.load_milliseconds
  };
  // Addresses resolved against one base (see resolved), and that base.
  this.addresses = new Map();
  this.addresses_base = '';
}

// A deck calls its units by the same few addresses run after run, and a unit the units it
// calls: each address is resolved once against its base (resolve_url), and kept while calls
// come from that base, up to a few dozen.
var KEPT_ADDRESSES = 64;

Session.prototype.resolved = function (base, url) {
  if (base !== this.addresses_base || this.addresses.size >= KEPT_ADDRESSES) {
    this.addresses.clear();
    this.addresses_base = base;
  }
  var absolute = this.addresses.get(url);
  if (absolute === undefined) {
    absolute = resolve_url(base, url);
    this.addresses.set(url, absolute);
  }
  return absolute;
};

// Loads through the host within the session's bounds: the host is told them and stops at them
// (the page's own loader stops reading a body at the byte bound and gives up at the time bound,
// answering {exceeded: 'size'} or {exceeded: 'time'}); an answer over the byte bound that
// arrives anyway is refused here, before anything reads it.
Session.prototype.load = function (url, done) {
  var max = this.limits.load_bytes;
  this.host.load(
    url,
    function (response) {
      if (response && response.exceeded === undefined && response_size(response) > max) {
        response = { status: response.status, exceeded: 'size' };
      }
      done(response);
    },
    { maxBytes: max, maxMilliseconds: this.limits.load_milliseconds }
  );
};

export function response_size(response) {
  var data = response.bytes !== undefined ? response.bytes : response.text;
  if (data === null || data === undefined) return 0;
  return data.byteLength !== undefined ? data.byteLength : data.length;
}

Session.prototype.cached_unit = function (url) {
  var entry = this.units[url];
  return entry !== undefined && entry.unit !== undefined ? entry.unit : null;
};

// Loads a unit once per session; callers that ask while it loads wait for the same answer.
// done(error, unit) gets a WmlsError or the decoded unit.
Session.prototype.load_unit = function (url, done) {
  var entry = this.units[url];
  if (entry !== undefined) {
    if (entry.unit !== undefined) done(null, entry.unit);
    else if (entry.error !== undefined) done(entry.error, null);
    else entry.waiting.push(done);
    return;
  }
  entry = { waiting: [done] };
  this.units[url] = entry;
  var session = this;
  this.load(url, function (response) {
    try {
      entry.unit = unit_from_response(session, url, response);
    } catch (e) {
      if (!(e instanceof WmlsError)) throw e;
      entry.error = e;
    }
    var waiting = entry.waiting;
    entry.waiting = [];
    waiting.forEach(function (w) {
      if (entry.error !== undefined) w(entry.error, null);
      else w(null, entry.unit);
    });
  });
};

function unit_from_response(session, url, response) {
  var name = url.replace(/^.*\//, '');
  var exceeded = exceeded_text(session, response);
  if (exceeded !== null) throw new WmlsError('load', TEXTS.not_loaded_because(name, exceeded));
  if (!response || !(response.status >= 200 && response.status < 300)) {
    throw new WmlsError('load', TEXTS.not_loaded(name, response && response.status));
  }
  var type = media_type(response.contentType);
  var compiled =
    type === COMPILED_TYPE ||
    (type === '' && /\.wmlsc$/i.test(strip_fragment(url).replace(/\?.*$/, '')));
  try {
    if (compiled) {
      var bytes = to_bytes(response.bytes);
      if (bytes === null) {
        var text = typeof response.text === 'string' ? response.text : '';
        bytes = Uint8Array.from(text, function (c) {
          return c.charCodeAt(0) & 0xff;
        });
      }
      return decode_unit(bytes);
    }
    if (type !== '' && type.indexOf('text/') !== 0) {
      throw new WmlsError('load', TEXTS.not_a_script(type));
    }
    // A unit compiled here keeps its source lines, a slot for each byte of its code, so that an
    // error can name its line.
    var compiled_here = compile_unit(response_text(response));
    var unit = decode_unit(compiled_here.bytes);
    unit.lines = compiled_here.lines;
    unit.lines.forEach(function (lines) {
      unit.memory_bytes += lines.length * 8;
    });
    return unit;
  } catch (e) {
    if (!(e instanceof WmlsError)) throw e;
    throw new WmlsError(e.kind, TEXTS.cannot_run(name, e.message));
  }
}

// Reads the argument list of a call from WML, "(1, 'two', -3.5, true, invalid)" without the
// parentheses, as WMLScript literals.
function parse_call_arguments(text) {
  var tokens = tokenize(text);
  var values = [];
  var i = 0;
  if (tokens[0].type === 'end') return values;
  for (;;) {
    var negative = false;
    var t = tokens[i++];
    if (t.type === 'punct' && (t.value === '-' || t.value === '+')) {
      negative = t.value === '-';
      t = tokens[i++];
      if (t.type !== 'integer' && t.type !== 'float')
        throw new WmlsError('call', TEXTS.sign_before_number);
    }
    if (t.type === 'integer') {
      var n = negative ? -t.value : t.value;
      if (n > MAX_INT) throw new WmlsError('call', TEXTS.integer_too_large);
      values.push(n);
    } else if (t.type === 'float') {
      values.push(negative ? make_float(-t.value.v) : t.value);
    } else if (t.type === 'string') {
      values.push(t.value);
    } else if (t.type === 'keyword' && (t.value === 'true' || t.value === 'false')) {
      values.push(t.value === 'true');
    } else if (t.type === 'keyword' && t.value === 'invalid') {
      values.push(INVALID);
    } else {
      throw new WmlsError('call', TEXTS.literal_arguments);
    }
    t = tokens[i++];
    if (t.type === 'end') return values;
    if (!(t.type === 'punct' && t.value === ','))
      throw new WmlsError('call', TEXTS.comma_between_arguments);
  }
}

// Splits "unit.wmls#function(arguments)" into its parts, or gives null when the address does not
// call a script function.
function parse_call(url) {
  var hash = url.indexOf('#');
  if (hash < 0) return null;
  var m = /^([A-Za-z_][A-Za-z0-9_]*)\s*\(([\s\S]*)\)\s*$/.exec(url.slice(hash + 1));
  if (m === null) return null;
  return { unitUrl: url.slice(0, hash), functionName: m[1], args: m[2] };
}

function call_arguments(text) {
  try {
    return parse_call_arguments(text);
  } catch (e) {
    if (!(e instanceof WmlsError)) throw e;
    // Arguments in an address may arrive percent-encoded.
    var decoded = text.replace(/%([0-9A-Fa-f]{2})/g, function (all, hex) {
      return String.fromCharCode(parseInt(hex, 16));
    });
    if (decoded === text) throw e;
    return parse_call_arguments(decoded);
  }
}

var sessions = new WeakMap();

function session_for(host) {
  var session = sessions.get(host);
  if (session === undefined) {
    session = new Session(host);
    sessions.set(host, session);
  }
  return session;
}

function deck_url(host) {
  if (typeof host.getDeckUrl === 'function') return String(host.getDeckUrl() || '');
  return typeof location !== 'undefined' ? String(location.href) : '';
}

// Calls an extern function of a unit for WML: loads the unit (or takes it from the session),
// checks access against the deck, runs it and reports through done(result).
export function run_call(unit_url, function_name, args_text, host, done) {
  var session = session_for(host);
  var run = new Run(session, done);
  var caller = deck_url(host);
  var absolute = caller !== '' ? session.resolved(caller, unit_url) : unit_url;
  if (absolute === null) absolute = unit_url;
  absolute = strip_fragment(absolute);
  var args;
  try {
    args = Array.isArray(args_text) ? args_text.slice() : call_arguments(String(args_text || ''));
  } catch (e) {
    if (!(e instanceof WmlsError)) throw e;
    finish(run, { error: new WmlsError('call', TEXTS.malformed_call(function_name, e.message)) });
    return run;
  }
  var loaded_now = session.cached_unit(absolute) === null;
  session.load_unit(absolute, function (error, unit) {
    if (run.finished) return;
    if (error !== null) {
      finish(run, { error: error });
      return;
    }
    try {
      if (loaded_now) keep_memory(run, unit.memory_bytes);
      enter_extern(run, unit, absolute, caller, function_name, args);
    } catch (e) {
      finish(run, { error: e });
      return;
    }
    execute(run);
  });
  return run;
}

// What a unit holds, for tools and tests: its extern functions and their argument counts.
function unit_summary(unit) {
  var functions = {};
  Object.keys(unit.names).forEach(function (name) {
    functions[name] = unit.functions[unit.names[name]].args;
  });
  return { functions: functions, constants: unit.constants.length };
}

// Turns WMLScript errors into a result object; any other exception is a fault in the engine and
// goes on to the caller.
export function guarded(work) {
  try {
    return work();
  } catch (e) {
    if (e instanceof WmlsError) return { error: e.message };
    throw e;
  }
}

// The one global object; main.js calls this once every module of the engine has run.
export function export_api() {
  var api = Object.freeze({
    run: function (unitUrl, functionName, args, host, done) {
      var run = run_call(String(unitUrl), String(functionName), args, host, done || function () {});
      return {
        cancel: function () {
          run.finished = true;
        }
      };
    },
    parseCall: parse_call,
    // Forgets the units a host's session has loaded, when its deck is left.
    forget: function (host) {
      sessions.delete(host);
    },
    compile: function (text) {
      return guarded(function () {
        var compiled = compile_unit(String(text));
        return { bytes: new Uint8Array(compiled.bytes), lines: compiled.lines };
      });
    },
    verify: function (bytes) {
      return guarded(function () {
        return unit_summary(decode_unit(to_bytes(bytes) || new Uint8Array(0)));
      });
    },
    disassemble: function (bytes, lines) {
      return guarded(function () {
        return disassemble_unit(
          to_bytes(bytes) || new Uint8Array(0),
          Array.isArray(lines) ? lines : null
        );
      });
    },
    // The engine as the page's WML runtime takes it (see runtime_bridge.js).
    runtimeEngine: runtime_engine,
    // What the deck inspector shows of a runtime's scripts, and a unit's listing (runtime_bridge.js).
    inspect: runtime_inspection,
    unitListing: runtime_unit_listing
  });
  (typeof window !== 'undefined' ? window : globalThis).LanyouWmlScript = api;
}
