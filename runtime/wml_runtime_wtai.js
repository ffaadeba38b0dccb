// The WML runtime, continued: the telephone functions a deck reaches through wtai: addresses.
// Start with performWtai.

import {TEXTS, create, screen, showMessage} from './wml_runtime.js';
import {decodeURIComponentSafe} from './wml_runtime_cards.js';
import {dialog} from './wml_runtime_tasks.js';

// "wtai://wp/mc;5550123" (make a call), "wtai://wp/sd;5550123" (send tones, offered here as a
// call), "wtai://wp/ap;5550123;Name" (add a phonebook entry): the library, the function and
// its arguments, or null when the address is no WTAI address.
function parseWtai(href) {
  var match = /^wtai:\/\/([^\/;]*)\/([^;]*)((?:;[^;]*)*)$/i.exec(String(href).trim());
  if (!match) return null;
  return {
    library: match[1].toLowerCase(),
    name: match[2].toLowerCase(),
    args: match[3] ? match[3].slice(1).split(';').map(decodeURIComponentSafe) : []
  };
}

// The characters a dialled number holds: digits, "+" in front, "*", "#", and the pause "p".
function dialledNumber(text) {
  var number = String(text || '').replace(/[\s\-().]/g, '');
  return /^\+?[0-9*#pPwW]+$/.test(number) ? number : '';
}

// A vCard for a name and number, as a desktop address book imports it.
function vcard(name, number) {
  var escaped = String(name)
    .replace(/[\\,;]/g, '\\$&')
    .replace(/\r?\n/g, ' ');
  return (
    'BEGIN:VCARD\r\nVERSION:3.0\r\nFN:' +
    (escaped || number) +
    '\r\nTEL;TYPE=CELL:' +
    number +
    '\r\nEND:VCARD\r\n'
  );
}

// Saves the entry as NAME.vcf through the browser's downloads.
function downloadContact(name, number) {
  var link = create('a');
  link.download =
    (String(name)
      .replace(/[\/\\:*?"<>|\u0000-\u001f]/g, '_')
      .trim() || number) + '.vcf';
  link.href = 'data:text/vcard;charset=utf-8,' + encodeURIComponent(vcard(name, number));
  screen.forms.appendChild(link);
  link.click();
  screen.forms.removeChild(link);
}

// Runs a WTAI address: a call is shown with its number and placed (a tel: address the browser
// hands to the desktop) only once the user says so in the runtime's dialog; a phonebook entry
// is offered as a vCard file; every other function says that a PC cannot do it.
export function performWtai(href) {
  var wtai = parseWtai(href);
  var number = wtai ? dialledNumber(wtai.args[0]) : '';
  var kind = wtai && wtai.library === 'wp' ? wtai.name : '';
  if ((kind === 'mc' || kind === 'sd') && number) {
    dialog(TEXTS.call(number), false, null, TEXTS.callButton, TEXTS.cancel, function (ok) {
      if (ok) location.assign('tel:' + number);
    });
  } else if (kind === 'ap' && number) {
    var name = wtai.args[1] || '';
    dialog(
      TEXTS.saveContact(name, number),
      false,
      null,
      TEXTS.saveButton,
      TEXTS.cancel,
      function (ok) {
        if (ok) downloadContact(name, number);
      }
    );
  } else {
    showMessage(TEXTS.noWtai(wtai ? wtai.library + '/' + wtai.name : String(href)));
  }
  return 'stayed';
}
