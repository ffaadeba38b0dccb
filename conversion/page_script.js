// The page script that ends every converted WML page. Forms made from WML go anchors call
// ruzozadav_submit(form) when they are submitted; start reading there.
//
// A converted form carries the go task's postfields as hidden inputs whose values may hold WML
// variable references ($name, $(name), $(name:escape), $(name:unesc), $(name:noesc), and "$$"
// for one "$"). A variable's value is that of the page's input or select element of the same
// name. The function submits a copy of the form with every reference resolved, so the page's
// own form keeps its references for the next press of the button. A GET keeps the query that
// the action URL already holds (a plain HTML form would drop it) and adds the fields after it.
(function () {
  'use strict';

  var REFERENCE = /\$\$|\$\(\s*([A-Za-z_][A-Za-z0-9_]*)\s*(?::\s*([A-Za-z]+)\s*)?\)|\$([A-Za-z_][A-Za-z0-9_]*)/g;

  // True for the hidden inputs the converter made from postfields, and for anything inside a
  // converted form: they carry references, they never supply a variable's value.
  function isCarriedField(element) {
    var form = element.form;
    return element.getAttribute('title') === 'postfield' || element.getAttribute('rol') === 'postfield' ||
        (form && form.getAttribute('rol') === 'wap_form');
  }

  function selectedValues(select) {
    var values = [];
    for (var i = 0; i < select.options.length; i++) {
      if (select.options[i].selected) values.push(select.options[i].value);
    }
    return values.join(';');
  }

  // The current value of a WML variable: the first input or select of that name on the page
  // (checked boxes and radio buttons joined by ";", as WML joins multiple choices); empty when
  // the page has none.
  function variableValue(name) {
    var elements = document.getElementsByName(name);
    var checked = [];
    for (var i = 0; i < elements.length; i++) {
      var element = elements[i];
      var tag = String(element.tagName || '').toLowerCase();
      if (tag === 'select') return selectedValues(element);
      if (tag !== 'input' || isCarriedField(element)) continue;
      var type = String(element.getAttribute('type') || 'text').toLowerCase();
      if (type === 'submit' || type === 'button' || type === 'reset' || type === 'image') continue;
      if (type === 'checkbox' || type === 'radio') {
        if (element.checked) checked.push(element.value);
        continue;
      }
      return element.value;
    }
    return checked.join(';');
  }

  // Form-encoded text as it reads: "+" for a space, then the %-escapes. Throws on a malformed escape.
  function decodeFormText(text) {
    return decodeURIComponent(text.replace(/\+/g, ' '));
  }

  function convert(value, conversion) {
    switch (conversion) {
      case 'escape':
      case 'e':
        return encodeURIComponent(value);
      case 'unesc':
      case 'u':
        try {
          return decodeFormText(value);
        } catch (error) {
          return value;
        }
      default:
        return value;
    }
  }

  // The text with every variable reference replaced by its value. A reference without a
  // conversion of its own gets defaultConversion.
  function substitute(text, defaultConversion) {
    return String(text).replace(REFERENCE, function (whole, bracketed, conversion, bare) {
      if (whole === '$$') return '$';
      var chosen = conversion ? conversion.toLowerCase() : defaultConversion;
      return convert(variableValue(bracketed || bare), chosen);
    });
  }

  // The name and resolved value of every hidden field of the form, in order.
  function fieldPairs(form) {
    var pairs = [];
    var inputs = form.getElementsByTagName('input');
    for (var i = 0; i < inputs.length; i++) {
      var input = inputs[i];
      if (String(input.getAttribute('type') || '').toLowerCase() !== 'hidden' || !input.name) continue;
      pairs.push([input.name, substitute(input.getAttribute('value') || '', 'noesc')]);
    }
    return pairs;
  }

  // The pairs of a query, or null when handing them to a form could change their bytes: a part
  // without "=", a malformed escape, or text outside ASCII on a page not in UTF-8 (the browser
  // would encode it again in the page's own character set).
  function queryPairs(query) {
    var pairs = [];
    var utf8 = /^utf-?8$/i.test(document.characterSet || '');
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
      if (!utf8 && /[^\x00-\x7f]/.test(name + value)) return null;
      pairs.push([name, value]);
    }
    return pairs;
  }

  function encodePairs(pairs) {
    return pairs.map(function (pair) {
      return encodeURIComponent(pair[0]) + '=' + encodeURIComponent(pair[1]);
    }).join('&');
  }

  // Submits a hidden copy of the form carrying exactly these fields; the browser encodes them
  // in the page's character set, as it would for the form itself.
  function submitCopy(form, method, action, pairs) {
    var copy = document.createElement('form');
    copy.setAttribute('method', method);
    copy.setAttribute('action', action);
    ['accept-charset', 'enctype'].forEach(function (name) {
      if (form.hasAttribute(name)) copy.setAttribute(name, form.getAttribute(name));
    });
    copy.style.display = 'none';
    pairs.forEach(function (pair) {
      var input = document.createElement('input');
      input.type = 'hidden';
      input.name = pair[0];
      input.value = pair[1];
      copy.appendChild(input);
    });
    (document.body || document.documentElement).appendChild(copy);
    copy.submit();
  }

  function submit(form) {
    var method = String(form.getAttribute('method') || 'get').toLowerCase() === 'post' ? 'post' : 'get';
    var action = new URL(substitute(form.getAttribute('action') || '', 'escape'), document.baseURI);
    var fields = fieldPairs(form);
    if (method === 'post') {
      submitCopy(form, method, action.href, fields);
      return false;
    }
    var kept = queryPairs(action.search.slice(1));
    if (kept === null) {
      // Keep the query exactly as written and append the fields, escaped as UTF-8.
      var hash = action.hash;
      action.hash = '';
      var separator = action.search ? '&' : '?';
      window.location.assign(action.href + separator + encodePairs(fields) + hash);
      return false;
    }
    action.search = '';
    submitCopy(form, method, action.href, kept.concat(fields));
    return false;
  }

  // Returns false once it has sent the form itself; on markup it cannot read it returns true,
  // and the browser submits the form as it stands.
  window.ruzozadav_submit = function (form) {
    try {
      return submit(form);
    } catch (error) {
      return true;
    }
  };
})();
