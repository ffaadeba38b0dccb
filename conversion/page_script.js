// The page script that ends every converted WML page. Forms made from WML go anchors call
// ruzozadav_submit(form) when they are submitted; start reading there.
//
// A converted form carries the go task's postfields as hidden inputs whose values may hold WML
// variable references ($name, $(name), $(name:escape), $(name:unesc), $(name:noesc), and "$$"
// for one "$"). A variable's value is that of the page's input or select element of the same
// name. The function submits a copy of the form with every reference resolved, so the page's
// own form keeps its references for the next press of the button. A GET keeps the query that
// the action URL already holds (a plain HTML form would drop it) and adds the fields after it.

import {getSubmission, pageIsUtf8, substituteReferences} from '../runtime/wml_references.js';

// True for the hidden inputs the converter made from postfields, and for anything inside a
// converted form: they carry references, they never supply a variable's value.
function isCarriedField(element) {
  var form = element.form;
  return (
    element.getAttribute('title') === 'postfield' ||
    element.getAttribute('rol') === 'postfield' ||
    (form && form.getAttribute('rol') === 'wap_form')
  );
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

// The text with every variable reference replaced by its value. A reference without a
// conversion of its own gets defaultConversion.
function substitute(text, defaultConversion) {
  return substituteReferences(text, variableValue, defaultConversion);
}

// The name and resolved value of every hidden field of the form, in order.
function fieldPairs(form) {
  var pairs = [];
  var inputs = form.getElementsByTagName('input');
  for (var i = 0; i < inputs.length; i++) {
    var input = inputs[i];
    if (String(input.getAttribute('type') || '').toLowerCase() !== 'hidden' || !input.name)
      continue;
    pairs.push([input.name, substitute(input.getAttribute('value') || '', 'noesc')]);
  }
  return pairs;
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
  var method =
    String(form.getAttribute('method') || 'get').toLowerCase() === 'post' ? 'post' : 'get';
  var action = new URL(substitute(form.getAttribute('action') || '', 'escape'), document.baseURI);
  var fields = fieldPairs(form);
  if (method === 'post') {
    submitCopy(form, method, action.href, fields);
    return false;
  }
  var submission = getSubmission(action.href, fields, pageIsUtf8());
  if (submission.address) {
    window.location.assign(submission.address);
    return false;
  }
  submitCopy(form, method, submission.action, submission.pairs);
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
