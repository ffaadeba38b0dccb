// Address handling for the URL library, the unit loader and access control: parsing into parts,
// resolving relative addresses and writing the shortest relative form. Start at parse_url.

var URL_PATTERN = /^(([^:\/?#]+):)?(\/\/([^\/?#]*))?([^?#]*)(\?([^#]*))?(#(.*))?$/;
var URL_ALLOWED = /^([A-Za-z0-9\-_.!~*'();\/?:@&=+$,#]|%[0-9A-Fa-f]{2})*$/;

// Returns {scheme, authority, host, port, path, parameters, query, fragment} with null for the
// parts that are absent, or null when the text is not an address.
export function parse_url(text) {
  if (!URL_ALLOWED.test(text) || text.split('#').length > 2) return null;
  var m = URL_PATTERN.exec(text);
  if (m === null) return null;
  var scheme = m[2] === undefined ? null : m[2];
  if (scheme !== null && !/^[A-Za-z][A-Za-z0-9+\-.]*$/.test(scheme)) return null;
  var authority = m[4] === undefined ? null : m[4];
  var host = null;
  var port = null;
  if (authority !== null) {
    var hostport = authority.replace(/^.*@/, '');
    var colon = hostport.lastIndexOf(':');
    host = colon < 0 ? hostport : hostport.slice(0, colon);
    port = colon < 0 ? null : hostport.slice(colon + 1);
    if (port !== null && !/^[0-9]*$/.test(port)) return null;
  }
  var path = m[5];
  var parameters = null;
  var last = path.lastIndexOf('/');
  var semicolon = path.indexOf(';', last + 1);
  if (semicolon >= 0) {
    parameters = path.slice(semicolon + 1);
    path = path.slice(0, semicolon);
  }
  return {
    scheme: scheme,
    authority: authority,
    host: host,
    port: port,
    path: path,
    full_path: m[5],
    parameters: parameters,
    query: m[7] === undefined ? null : m[7],
    fragment: m[9] === undefined ? null : m[9]
  };
}

function remove_dot_segments(path) {
  var out = [];
  var segments = path.split('/');
  for (var i = 0; i < segments.length; i++) {
    var s = segments[i];
    if (s === '.') {
      if (i === segments.length - 1) out.push('');
    } else if (s === '..') {
      if (out.length > 1) out.pop();
      if (i === segments.length - 1) out.push('');
    } else {
      out.push(s);
    }
  }
  return out.join('/');
}

function join_url(u) {
  return (
    (u.scheme !== null ? u.scheme + ':' : '') +
    (u.authority !== null ? '//' + u.authority : '') +
    u.full_path +
    (u.query !== null ? '?' + u.query : '') +
    (u.fragment !== null ? '#' + u.fragment : '')
  );
}

// Resolves an embedded address against an absolute base; null when either is no address or the
// base is not absolute.
export function resolve_url(base_text, embedded_text) {
  var base = parse_url(base_text);
  var r = parse_url(embedded_text);
  if (base === null || r === null || base.scheme === null) return null;
  var t = { scheme: null, authority: null, full_path: '', query: null, fragment: r.fragment };
  if (r.scheme !== null) {
    t.scheme = r.scheme;
    t.authority = r.authority;
    t.full_path = remove_dot_segments(r.full_path);
    t.query = r.query;
  } else if (r.authority !== null) {
    t.scheme = base.scheme;
    t.authority = r.authority;
    t.full_path = remove_dot_segments(r.full_path);
    t.query = r.query;
  } else {
    t.scheme = base.scheme;
    t.authority = base.authority;
    if (r.full_path === '') {
      t.full_path = base.full_path;
      t.query = r.query !== null ? r.query : base.query;
    } else {
      var merged =
        r.full_path[0] === '/'
          ? r.full_path
          : (base.authority !== null && base.full_path === ''
              ? '/'
              : base.full_path.replace(/[^\/]*$/, '')) + r.full_path;
      t.full_path = remove_dot_segments(merged);
      t.query = r.query;
    }
  }
  return join_url(t);
}

export function strip_fragment(text) {
  var hash = text.indexOf('#');
  return hash < 0 ? text : text.slice(0, hash);
}

// The shortest address that resolves against base to target: a fragment alone, a name in the
// same folder, a path on the same server, or the whole address.
export function relative_url(base_text, target_text) {
  var base = parse_url(base_text);
  var target = parse_url(target_text);
  if (base === null || target === null || target.scheme === null) return target_text;
  if (base.scheme !== target.scheme || base.authority !== target.authority) return target_text;
  var tail =
    (target.query !== null ? '?' + target.query : '') +
    (target.fragment !== null ? '#' + target.fragment : '');
  if (target.full_path === base.full_path && target.query === base.query) {
    return target.fragment !== null ? '#' + target.fragment : target.full_path.replace(/^.*\//, '');
  }
  var folder = base.full_path.replace(/[^\/]*$/, '');
  if (
    target.full_path.startsWith(folder) &&
    target.full_path.indexOf('/', folder.length) < 0 &&
    target.full_path.length > folder.length
  ) {
    return target.full_path.slice(folder.length) + tail;
  }
  return target.full_path + tail;
}

var URL_SPECIAL = ';/?:@&=+$,{}|\\^[]`<>#%"';

export function escape_url_string(s) {
  var out = '';
  for (var i = 0; i < s.length; i++) {
    var c = s.charCodeAt(i);
    if (c > 0x7f) return null;
    if (c < 0x20 || c === 0x20 || c === 0x7f || URL_SPECIAL.indexOf(s[i]) >= 0) {
      out += '%' + (c < 16 ? '0' : '') + c.toString(16).toUpperCase();
    } else {
      out += s[i];
    }
  }
  return out;
}

export function unescape_url_string(s) {
  var out = '';
  for (var i = 0; i < s.length; i++) {
    var c = s.charCodeAt(i);
    if (c > 0x7f) return null;
    if (s[i] === '%' && /^[0-9A-Fa-f]{2}$/.test(s.substr(i + 1, 2))) {
      out += String.fromCharCode(parseInt(s.substr(i + 1, 2), 16));
      i += 2;
    } else {
      out += s[i];
    }
  }
  return out;
}

// Access control of a unit: the caller's host must end with the allowed domain on a label
// boundary, and the caller's path must start with the allowed path on a segment boundary.
// A unit without an access pragma may be called from anywhere.
export function access_allowed(pragmas, unit_url, caller_url) {
  if (pragmas.access_domain === null && pragmas.access_path === null) return true;
  var unit = parse_url(unit_url);
  var caller = parse_url(caller_url);
  if (unit === null || caller === null || caller.host === null) return false;
  var domain = (
    pragmas.access_domain !== null ? pragmas.access_domain : unit.host || ''
  ).toLowerCase();
  var host = caller.host.toLowerCase();
  var domain_ok =
    host === domain || (host.endsWith(domain) && host[host.length - domain.length - 1] === '.');
  var path = pragmas.access_path !== null ? pragmas.access_path : '/';
  if (path[0] !== '/') {
    var absolute = resolve_url(unit_url, path);
    path = absolute === null ? '/' : parse_url(absolute).full_path;
  }
  var caller_path = caller.full_path || '/';
  var path_ok =
    path === '/' ||
    caller_path === path ||
    (caller_path.startsWith(path) && (path.endsWith('/') || caller_path[path.length] === '/'));
  return domain_ok && path_ok;
}
