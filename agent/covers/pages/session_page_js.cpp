// The session prompt's own script, a function expression of the page's
// values; session_overlay_html appends the call with them, each made
// script-safe.
#include <string_view>

namespace orbitkeeper {

// Declared extern so this const has external linkage and other files can name it. The text is a
// parenthesised function expression taking one object of page values, so appending "(values);"
// runs it.
extern const std::string_view SESSION_PAGE_SCRIPT;

// Each post returns false when the webkit message handler is missing or throws. Buttons are
// disabled before posting and re-enabled on false, so a double click sends once and a failed send
// can be retried. Chip words are trimmed, lowercased and cut to maxWordChars code points, so "
// Calm " and "calm" are one chip. Picks stop at maxPicked, and further taps are ignored. Keys in
// the word field stop propagating, so Ctrl+Enter there does not submit. Submit falls back to the
// prefill when the box is blank.
const std::string_view SESSION_PAGE_SCRIPT = R"js((function (page) {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var desc = $('sDesc'), note = $('sNote'), word = $('chipWord'), chipRow = $('sEmo');
  var start = $('start'), resume = $('resume'), cancel = $('cancel');

  function post(message) {
    try {
      window.webkit.messageHandlers.orbitkeeper.postMessage(JSON.stringify(message));
      return true;
    } catch (e) {
      return false;
    }
  }
  // Lengths count characters, not UTF-16 units, as the agent does.
  function cut(text, max) { return Array.from(text).slice(0, max).join(''); }
  function normalise(text) { return cut(String(text).trim().toLowerCase(), page.maxWordChars).trim(); }

  desc.value = page.prefill;
  setTimeout(function () { desc.focus(); }, 60);

  // The check-in row shows only when the service grants the slot; without an
  // answer the prompt works without it.
  window.checkinAllowed = function (ok) {
    if (ok === true) $('sEmoWrap').hidden = false;
  };
  post({ type: 'checkinAsk', surface: 'session' });

  // Chips: a tap toggles its word; nothing is posted until the start, since
  // the check-in needs the new mission's id.
  var picked = [], chips = {};
  function repaint() {
    Object.keys(chips).forEach(function (w) { chips[w].classList.toggle('picked', picked.indexOf(w) >= 0); });
  }
  function toggle(raw) {
    var w = normalise(raw);
    if (!w) return;
    var at = picked.indexOf(w);
    if (at >= 0) picked.splice(at, 1);
    else if (picked.length < page.maxPicked) picked.push(w);
    repaint();
  }
  function addChip(w, before) {
    var chip = document.createElement('button');
    chip.type = 'button';
    chip.className = 'chip';
    chip.textContent = w;
    chip.addEventListener('click', function () { toggle(w); });
    chipRow.insertBefore(chip, before || null);
    chips[w] = chip;
    return chip;
  }
  page.chips.forEach(function (w) { addChip(w); });
  var plus = document.createElement('button');
  plus.type = 'button';
  plus.className = 'chip plus';
  plus.textContent = '+';
  plus.setAttribute('aria-label', 'Your own word');
  plus.addEventListener('click', function () { word.hidden = false; word.focus(); });
  chipRow.appendChild(plus);

  function takeTypedWord() {
    var w = normalise(word.value);
    if (!w) return;
    if (!chips[w]) addChip(w, plus);
    toggle(w);
  }
  word.addEventListener('keydown', function (event) {
    event.stopPropagation();
    if (event.key !== 'Enter') return;
    event.preventDefault();
    takeTypedWord();
    word.value = '';
    word.hidden = true;
  });

  function submit() {
    var description = desc.value.trim() || page.prefill;
    if (!description || start.disabled) return;
    // A word still typed in the field counts when it is new and there is room.
    var typed = word.hidden ? '' : normalise(word.value);
    if (typed && picked.indexOf(typed) < 0 && picked.length < page.maxPicked) picked.push(typed);
    start.disabled = true;
    var sent = post({ type: 'session', description: description, emotions: picked.slice(),
      note: cut(note.value.trim(), page.maxNoteChars) });
    if (!sent) start.disabled = false;
  }
  start.addEventListener('click', submit);

  if (resume) {
    resume.addEventListener('click', function () {
      if (resume.disabled) return;
      resume.disabled = start.disabled = true;
      if (!post({ type: 'sessionResume' })) resume.disabled = start.disabled = false;
    });
  }

  function keep() {
    if (!cancel || cancel.disabled) return;
    cancel.disabled = true;
    if (!post({ type: 'sessionCancel' })) cancel.disabled = false;
  }
  if (cancel) cancel.addEventListener('click', keep);

  document.addEventListener('keydown', function (event) {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      submit();
    } else if (event.key === 'Escape' && page.switching) {
      event.preventDefault();
      keep();
    }
  });

  // Only the three text boxes take a context menu or a drag.
  ['contextmenu', 'dragstart'].forEach(function (type) {
    document.addEventListener(type, function (event) {
      if ([desc, word, note].indexOf(event.target) < 0) event.preventDefault();
    });
  });
}))js";

}  // namespace orbitkeeper
