// Which addresses a deck may follow, and how a written address resolves against the deck's own.
// Read at call time, the page's location decides what counts as local.

// Only http, https and relative addresses are followed (and local ones from a deck read from
// disk); "java\tscript:" is caught as the URL parser would read it, with tabs, line breaks
// and leading controls dropped.
export function followable(raw) {
  var cleaned = String(raw).replace(/[\u0000-\u0020]+/g, '');
  var scheme = /^([A-Za-z][A-Za-z0-9+.\-]*):/.exec(cleaned);
  if (!scheme) return true;
  var name = scheme[1].toLowerCase();
  return name === 'http' || name === 'https' || localAddress(name);
}

// A deck read from disk (the browser's local-deck scheme) reaches other local decks and files,
// as a page of a "file:" address does; a page of the web never does, the engine sees to that.
function localAddress(scheme) {
  return location.protocol === 'lanyou-deck:' && (scheme === 'lanyou-deck' || scheme === 'file');
}

// The engine lets no page but a "file:" one open "file:" addresses, so a deck read from disk
// reaches them as addresses of its own scheme, which the browser reads from the same file.
function localAddressOf(url) {
  if (
    location.protocol !== 'lanyou-deck:' ||
    url.protocol !== 'file:' ||
    (url.host && url.host !== 'localhost')
  )
    return url;
  return new URL('lanyou-deck://' + url.pathname + url.search + url.hash);
}

export function resolve(raw) {
  try {
    return localAddressOf(new URL(String(raw).trim(), document.baseURI));
  } catch (error) {
    return null;
  }
}

export function schemeOf(raw) {
  var scheme = /^([A-Za-z][A-Za-z0-9+.\-]*):/.exec(String(raw).replace(/[\u0000-\u0020]+/g, ''));
  return scheme ? scheme[1].toLowerCase() : '';
}
