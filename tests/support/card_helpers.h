// What a shown WML card holds and what a user does to it, as JavaScript functions that tests
// evaluate in the page: squeeze, text (the card's text), dialog (an open dialog's text),
// press(label) (a softkey, link or dialog button) and type(index, value) (a field).
#pragma once

namespace lanyou::test_support {

inline constexpr const char* kCardHelpers = R"js(
function squeeze(text) { return String(text).replace(/\s+/g, ' ').trim(); }
function text() {
  var card = document.querySelector('.wml-card');
  return card ? squeeze(card.textContent) : 'no card: ' + squeeze(document.body ? document.body.innerText : '');
}
function dialog() {
  var box = document.querySelector('.wml-dialog');
  return box ? squeeze(box.textContent) : '';
}
function press(label) {
  var all = document.querySelectorAll('.wml-softkey, .wml-card a, .wml-dialog button');
  for (var i = 0; i < all.length; i++) if (all[i].textContent.trim() === label) { all[i].click(); return 'ok'; }
  return 'no ' + label;
}
function type(index, value) {
  var field = document.querySelectorAll('.wml-card input.wml-input')[index];
  if (!field) return 'no field ' + index;
  field.value = value;
  field.dispatchEvent(new Event('input', {bubbles: true}));
  return 'ok';
}
)js";

}  // namespace lanyou::test_support
