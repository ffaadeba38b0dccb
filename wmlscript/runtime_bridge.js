// Joins the engine to the page's WML runtime: the runtime's window.lanyouWml object becomes the
// engine's host, and units load through the page's own network path. Start at runtime_engine.
//
// The runtime calls engine.run(unitUrl, functionName, argumentText, lanyouWml) for a go to
// "unit.wmls#function(arguments)"; LanyouWmlScript.runtimeEngine is that engine, and it registers
// itself with the runtime when the runtime is there.

// Loads a unit or a string with XMLHttpRequest from the page, so through the filtering proxy
// and the routing like any other request of the tab.
function load_through_page(url, done) {
  var request = new XMLHttpRequest();
  var answered = false;
  function answer(response) {
    if (answered) return;
    answered = true;
    done(response);
  }
  try {
    request.open('GET', url, true);
    request.responseType = 'arraybuffer';
    request.onload = function () {
      answer({ status: request.status, contentType: request.getResponseHeader('Content-Type') || '',
        bytes: new Uint8Array(request.response || new ArrayBuffer(0)) });
    };
    request.onerror = request.onabort = request.ontimeout = function () { answer({ status: 0 }); };
    request.send();
  } catch (e) {
    answer({ status: 0 });
  }
}

var runtime_hosts = new WeakMap();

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
  runtime_hosts.set(wml, host);
  return host;
}

var runtime_engine = Object.freeze({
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
function attach_to_runtime() {
  if (typeof document !== 'undefined' && typeof window !== 'undefined' && !register_with_runtime()) {
    document.addEventListener('DOMContentLoaded', register_with_runtime);
    window.addEventListener('load', register_with_runtime);
  }
}
