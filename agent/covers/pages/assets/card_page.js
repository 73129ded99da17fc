// The cards' script, a function expression of the card's values; the card
// builders append the call with them, made script-safe. One script serves
// every card: each part acts only when its elements are on the page.
(function (page) {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var note = $('note'), noteStatus = $('noteStatus');

  // The warning card's lines arrive as values and are shown as text.
  Object.keys(page.texts || {}).forEach(function (id) { $(id).textContent = page.texts[id]; });

  // The mission-end card closes itself a while after a settled selection,
  // unless the user has turned to the note box.
  var autoClose = null;
  function cancelAutoClose() {
    clearTimeout(autoClose);
    autoClose = null;
  }

  // Note autosave: after a 900 ms pause in typing, when the box is left, and
  // before DISMISS. A note the bridge refuses is tried again the next time.
  var sent = '', pause = null;
  function sendNote() {
    clearTimeout(pause);
    if (!note) return;
    var text = note.value.trim();
    if (!text || text === sent) return;
    if (postToAgent({ type: 'cardNote', note: text })) {
      sent = text;
      noteStatus.textContent = 'Saved \u2713';
      noteStatus.classList.add('ok');
    } else {
      noteStatus.textContent = 'Could not save \u2014 keep this open.';
      noteStatus.classList.remove('ok');
    }
  }
  if (note) {
    note.addEventListener('input', function () {
      var text = note.value.trim();
      noteStatus.classList.remove('ok');
      noteStatus.textContent = text && text !== sent ? 'Saving\u2026' : '';
      clearTimeout(pause);
      pause = setTimeout(sendNote, 900);
      cancelAutoClose();
    });
    note.addEventListener('focus', cancelAutoClose);
    note.addEventListener('blur', sendNote);
    ['keydown', 'keypress', 'keyup', 'copy', 'cut', 'selectstart'].forEach(function (type) {
      note.addEventListener(type, function (event) { event.stopPropagation(); });
    });
  }

  $('dis').addEventListener('click', function () {
    sendNote();
    postToAgent({ type: 'cardDismiss' });
  });
  var act = $('act');
  if (act) act.addEventListener('click', function () { postToAgent({ type: 'cardMission' }); });

  // Mission-end chips: every tap posts the whole selection.
  if (page.chips) {
    var picked = [];
    var chips = chipRow($('chips'), $('chipWord'), page.chips, page.maxWordChars, function (raw) {
      var word = chips.normalise(raw);
      var next = word && chips.toggled(picked, word, page.maxPicked);
      if (!next) return;
      picked = next;
      chips.paint(picked);
      $('status').textContent = picked.length ? 'Noted \u2713' : '';
      postToAgent({ type: 'cardEmotion', emotions: picked.slice() });
      cancelAutoClose();
      if (picked.length && !note.value.trim() && document.activeElement !== note) {
        autoClose = setTimeout(function () { postToAgent({ type: 'cardDismiss' }); }, 4000);
      }
    });
  }

  // Menus, drags and selection stay in the text fields.
  ['contextmenu', 'dragstart', 'selectstart'].forEach(function (type) {
    document.addEventListener(type, function (event) {
      if (!(event.target instanceof HTMLTextAreaElement || event.target instanceof HTMLInputElement)) {
        event.preventDefault();
      }
    });
  });
})
