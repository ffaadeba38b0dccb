// What a load of a unit or of a string answers: why it stopped at a bound, its bytes and its
// text. Shared by the engine's own loads and by URL.loadString.

import { utf8_decode } from './bytecode.js';
import { TEXTS } from './texts.js';

// Why a load stopped at a bound, as the end of a sentence about it; null when it did not.
export function exceeded_text(session, response) {
  if (!response || response.exceeded === undefined) return null;
  if (response.exceeded === 'time') return TEXTS.too_slow(session.limits.load_milliseconds / 1000);
  return TEXTS.larger_than(size_text(session.limits.load_bytes));
}

function size_text(bytes) {
  return bytes % (1024 * 1024) === 0
    ? bytes / (1024 * 1024) + ' MiB'
    : Math.ceil(bytes / 1024) + ' KiB';
}

export function to_bytes(data) {
  if (data instanceof Uint8Array) return data;
  if (data instanceof ArrayBuffer) return new Uint8Array(data);
  if (Array.isArray(data)) return Uint8Array.from(data);
  return null;
}

// The text of a response: given as text, or bytes in the charset its type names (UTF-8 unless
// it says ISO-8859-1 or US-ASCII), bad sequences replaced.
export function response_text(response) {
  if (typeof response.text === 'string') return response.text;
  var bytes = to_bytes(response.bytes) || new Uint8Array(0);
  var charset = /charset\s*=\s*"?([^";\s]+)/i.exec(String(response.contentType || ''));
  var name = charset === null ? 'utf-8' : charset[1].toLowerCase();
  var out = '';
  if (name === 'iso-8859-1' || name === 'latin1' || name === 'us-ascii') {
    for (var i = 0; i < bytes.length; i++) out += String.fromCharCode(bytes[i]);
    return out;
  }
  for (var start = 0; start < bytes.length;) {
    var stop = start + 1;
    var best = null;
    for (var len = 1; len <= 4 && start + len <= bytes.length; len++) {
      var piece = utf8_decode(bytes, start, start + len);
      if (piece !== null) {
        best = piece;
        stop = start + len;
        break;
      }
    }
    out += best === null ? '\ufffd' : best;
    start = stop;
  }
  return out;
}
