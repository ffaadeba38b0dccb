// The WML runtime, continued: a long select as a phone showed it, one line with the current
// choice that opens its list on demand. makeSelect builds the list; collapseSelect folds it.

import {TEXTS, create, guard} from './wml_runtime.js';

// Selects with more options than this are folded into one line.
export var FEW_OPTIONS = 4;

// Folds the select `box` (its title first, then its list as makeSelect built it) into one line
// that shows the title and the current choice. Activating the line (a click, Enter or Space)
// opens the list below it; in the open list the arrow keys move between the choices and Enter
// or Space picks one, which closes the list of a single select; Escape closes it. Picking goes
// through each choice's own control, so onpick and the variables work as in the open list.
export function collapseSelect(box, options, multiple) {
  var titleElement =
    box.firstChild && box.firstChild.className === 'wml-select-title' ? box.firstChild : null;
  var line = create('button', 'wml-select-line');
  line.type = 'button';
  line.setAttribute('aria-haspopup', 'listbox');
  line.setAttribute('aria-expanded', 'false');
  if (titleElement) {
    box.removeChild(titleElement);
    titleElement.className = 'wml-select-title wml-select-label';
    line.appendChild(titleElement);
  }
  var choice = create('span', 'wml-select-choice');
  line.appendChild(choice);
  var list = create('div', 'wml-select-list');
  list.setAttribute('role', 'listbox');
  list.hidden = true;
  while (box.firstChild) list.appendChild(box.firstChild);
  box.classList.add('wml-select-folded');
  box.appendChild(line);
  box.appendChild(list);

  function showChoice() {
    var chosen = options.filter(function (option) {
      return option.control.checked;
    });
    choice.textContent = chosen.length
      ? chosen
          .map(function (option) {
            return option.control.parentNode.textContent.trim();
          })
          .join(TEXTS.choiceJoin)
      : TEXTS.noChoice;
  }

  function setOpen(open) {
    list.hidden = !open;
    line.setAttribute('aria-expanded', String(open));
    if (!open) {
      line.focus();
      return;
    }
    var focused =
      options.filter(function (option) {
        return option.control.checked;
      })[0] || options[0];
    if (focused) focused.control.focus();
  }

  function focusedIndex() {
    for (var i = 0; i < options.length; i++) {
      if (options[i].control === document.activeElement) return i;
    }
    return -1;
  }

  line.addEventListener(
    'click',
    guard(function () {
      setOpen(list.hidden);
    })
  );
  list.addEventListener(
    'keydown',
    guard(function (event) {
      var at = focusedIndex();
      if (event.key === 'ArrowDown' || event.key === 'ArrowUp') {
        event.preventDefault();
        var next = Math.max(
          0,
          Math.min(options.length - 1, at + (event.key === 'ArrowDown' ? 1 : -1))
        );
        if (options[next]) options[next].control.focus();
      } else if ((event.key === 'Enter' || event.key === ' ') && at >= 0) {
        event.preventDefault();
        options[at].control.click();
      } else if (event.key === 'Escape') {
        event.preventDefault();
        setOpen(false);
      }
    })
  );
  options.forEach(function (option) {
    option.control.addEventListener(
      'click',
      guard(function () {
        showChoice();
        if (!multiple && line.isConnected) setOpen(false);
      })
    );
  });
  showChoice();
  return box;
}
