// The end of the engine's private scope opened in prologue.js: with every file run, the engine
// shows itself to the page and to the WML runtime.
export_api();
attach_to_runtime();
})();
