// WML variable references and the fields a go task sends, shared by the WML runtime and by the
// page script of converted pages. Neither the page nor the document is read here: the callers
// say where a variable's value comes from and which character set the page is in.
//
// A reference is $name, $(name) or $(name:conversion), and "$$" stands for one "$". The
// conversions are escape (e), unesc (u) and noesc (n); any other leaves the value as it is.

var REFERENCE =
  /\$\$|\$\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*(?::\s*([A-Za-z]+)\s*)?\)|\$([A-Za-z_][A-Za-z0-9_]*)/g;

// Form-encoded text as it reads: "+" for a space, then the %-escapes. Throws on a malformed escape.
export function decodeFormText(text) {
  return decodeURIComponent(text.replace(/\+/g, ' '));
}

function convert(value, conversion) {
  switch (conversion) {
    case 'e':
    case 'escape':
      return encodeURIComponent(value);
    case 'u':
    case 'unesc':
      try {
        return decodeFormText(value);
      } catch (error) {
        return value;
      }
    default:
      return value;
  }
}

// The text with each reference replaced by valueOf(name) after its conversion (a reference
// without one gets defaultConversion), in one pass: a value that itself holds a reference stays
// as it is, so a variable naming itself cannot loop. When limits is given, limits.text is how
// much the references may still add: a value that would go past it is cut there, the references
// after it add nothing, and limits.cut becomes true when something was left out.
export function substituteReferences(text, valueOf, defaultConversion, limits) {
  if (text === null || text === undefined) return '';
  text = String(text);
  if (text.indexOf('$') < 0) return text;
  var bound = limits || {text: Infinity, cut: false};
  return text.replace(REFERENCE, function (whole, bracketed, conversion, bare) {
    if (whole === '$$') return '$';
    if (bound.text <= 0) {
      if (valueOf(bracketed || bare) !== '') bound.cut = true;
      return '';
    }
    var value = convert(
      String(valueOf(bracketed || bare)),
      conversion ? conversion.toLowerCase() : defaultConversion
    );
    if (value.length > bound.text) {
      // Never half a character: a lone surrogate would make a later escape throw.
      value = value.slice(0, bound.text).replace(/[\ud800-\udbff]$/, '');
      bound.cut = true;
    }
    bound.text -= value.length;
    return value;
  });
}

// The pairs as the query of an address, escaped as UTF-8.
export function encodePairs(pairs) {
  return pairs
    .map(function (pair) {
      return encodeURIComponent(pair[0]) + '=' + encodeURIComponent(pair[1]);
    })
    .join('&');
}

// The pairs of a query, or null when handing them to a form could change their bytes: a part
// without "=", a malformed escape, or text outside ASCII on a page not in UTF-8 (the browser
// would encode it again in the page's own character set).
export function queryPairs(query, pageIsUtf8) {
  var pairs = [];
  var parts = query ? query.split('&') : [];
  for (var i = 0; i < parts.length; i++) {
    if (parts[i] === '') continue;
    var equals = parts[i].indexOf('=');
    if (equals < 0) return null;
    var name, value;
    try {
      name = decodeFormText(parts[i].slice(0, equals));
      value = decodeFormText(parts[i].slice(equals + 1));
    } catch (error) {
      return null;
    }
    if (!pageIsUtf8 && /[^\x00-\x7f]/.test(name + value)) return null;
    pairs.push([name, value]);
  }
  return pairs;
}

// Whether the page is in UTF-8, which decides what queryPairs may hand to a form.
export function pageIsUtf8() {
  return /^utf-?8$/i.test(document.characterSet || '');
}

// How a GET with fields leaves for the absolute address action. A plain form would drop the
// query the address already holds, so its pairs go first among the form's fields:
// {action, pairs}. When they could not pass through a form unchanged, the query stays exactly
// as written and the fields follow it escaped as UTF-8, in one address: {address}.
export function getSubmission(action, pairs, pageIsUtf8) {
  var url = new URL(action);
  var kept = queryPairs(url.search.slice(1), pageIsUtf8);
  if (kept === null) {
    var hash = url.hash;
    url.hash = '';
    return {address: url.href + (url.search ? '&' : '?') + encodePairs(pairs) + hash};
  }
  url.search = '';
  return {action: url.href, pairs: kept.concat(pairs)};
}
