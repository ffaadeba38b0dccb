// The end of the engine's private scope opened in prologue.js.
})();
