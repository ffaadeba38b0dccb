// The WMLScript engine that runs in the page beside the WML runtime: compiler, compiled-unit
// decoder and verifier, virtual machine and standard libraries. The build joins the modules of
// this folder into one script (the order is in CMakeLists.txt), and this one runs last; start
// reading at engine.js.
//
// The page sees one global object, LanyouWmlScript:
//   run(unitUrl, functionName, args, host, done) -> {cancel()}
//       Calls the extern function of the unit at unitUrl (resolved against the deck's address).
//       args is the argument text of the WML call ("1, 'two', -3.5, true, invalid"), or an
//       array of values. done({ok, value, error, internal, place, navigation}) reports the end:
//       value describes the result ("integer:3", "string:abc", "invalid", ...); error is the
//       message already shown through host.showError; internal is true only for a fault in the
//       engine; place is where a failed run stopped, {unit, functionIndex, name, offset, line}:
//       the function (name: its extern name, or null), the offset of the failing instruction in
//       the function's code and, for a unit compiled from source in the page, its source line
//       (null otherwise); place is null when no function ran.
//   parseCall(url) -> {unitUrl, functionName, args} or null when the address calls no script.
//   forget(host): drops the units loaded for that host's deck (units are kept per host object,
//       so a host object per deck gives each deck its own cache).
//   compile(text) -> {bytes, lines} or {error}: lines[f][offset] is the source line of the
//       instruction of function f that starts at offset (null at the other offsets).
//   verify(bytes) -> {functions, constants} or {error}.
//   disassemble(bytes, lines) -> {constants: [text], functions: [{index, name (the extern name
//       or null), params, locals, instructions: [{offset, text ("LOAD_CONST 3 ; 'abc'"), line}]}]}
//       or {error}; line comes from compile's lines when given, null otherwise.
//   runtimeEngine: the engine as window.lanyouWml.registerScriptEngine takes it; it registers
//       itself with the WML runtime when the page has one (runtime_bridge.js adapts the runtime's
//       interface to the host below and loads units with XMLHttpRequest from the page).
//
// The host, implemented by the WML runtime:
//   getVar(name) -> string (or null/undefined for an unset variable)
//   setVar(name, value) -> bool
//   go(url), prev(): called once, after the script ends normally, for the last go or prev it
//       asked for (go("") cancels); the url is as the script gave it, relative to the deck.
//   newContext(), refresh(): called at once.
//   getCurrentCard() -> the current card's absolute address, or null.
//   alert(text, done()), confirm(text, ok, cancel, done(bool)), prompt(text, default,
//       done(string)): in-page dialogs; the script waits until done is called.
//   load(url, done({status, contentType, bytes or text}), {maxBytes, maxMilliseconds}): loads
//       through the page's own network path; bytes may be a Uint8Array, an ArrayBuffer or an
//       array of numbers. A host that stops at the bounds answers {exceeded: 'size'} or
//       {exceeded: 'time'}; a body over maxBytes is refused even when the host sends it whole.
//   showError(text): shows a short message in the card.
//   Optional: getDeckUrl() -> the deck's address (the default is location.href), used to resolve
//       the unit's address and for access control; maxInstructions, maxMilliseconds and
//       maxMemoryBytes bound a run (ten million instructions, five seconds of running time and
//       64 MiB of memory by default, see memory.js), maxLoadBytes and maxLoadMilliseconds each
//       load (1 MiB and ten seconds).
//
// A script reaches nothing but these host calls: WMLScript has no way to name a JavaScript
// object, and no text of a script is ever evaluated as JavaScript.

import { export_api } from './engine.js';
import { attach_to_runtime } from './runtime_bridge.js';

export_api();
attach_to_runtime();
