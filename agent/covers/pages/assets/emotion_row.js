// The check-in row's script, a function expression of the row's values;
// emotion_js appends the call with them, each made script-safe.
(function (page) {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var wrap = $('emoWrap'), status = $('emoStatus'), micro = $('emoMicro');
  var word = $('chipWord'), note = $('emoNote'), save = $('emoSave');

  // The row shows only once the service granted the check-in slot; without
  // an answer it stays hidden.
  window.checkinAllowed = function (ok) {
    if (ok === true) wrap.classList.add('ask');
  };
  postToAgent({ type: 'checkinAsk', surface: 'cover' });

  // The selection, in tap order. A tap posts the whole selection; a tap the
  // bridge refuses is undone before anything is shown.
  var selection = [];
  var chips = chipRow($('emoChips'), word, page.chips, page.maxWordChars, toggleEmotion);
  function toggleEmotion(raw) {
    var tapped = chips.normalise(raw);
    if (!tapped) return;
    var before = selection;
    var next = chips.toggled(selection, tapped, page.maxPicked);
    if (!next) return;
    selection = next;
    if (!postToAgent({ type: 'emotion', emotions: selection.slice() })) {
      selection = before;
      return;
    }
    chips.paint(selection);
    status.textContent = selection.length ? 'noted \u2713' : '';
    if (selection.indexOf(tapped) >= 0) {
      micro.textContent = page.micro[tapped] || page.micro[page.customKey];
      micro.classList.add('shown');
    } else if (!selection.length) {
      micro.classList.remove('shown');
    }
  }

  // The agent's write failed: show what is really on record.
  window.emotionResult = function (ok, stored) {
    if (ok) return;
    selection = Array.isArray(stored) ? stored.slice() : [];
    chips.paint(selection);
    status.textContent = 'didn\u2019t save \u2014 tap again';
  };

  // The note: sent after a 900 ms pause in typing, on SAVE, when the box is
  // left, and on Enter (Shift+Enter adds a line).
  var sent = '', pause = null;
  function paintSave() {
    var text = note.value.trim();
    var saved = text !== '' && text === sent;
    save.disabled = saved || text === '';
    save.classList.toggle('saved', saved);
    save.textContent = saved ? 'saved \u2713' : 'SAVE';
  }
  function sendNote() {
    clearTimeout(pause);
    var text = note.value.trim();
    if (text && text !== sent && postToAgent({ type: 'emotionNote', note: text })) {
      sent = text;
      status.textContent = 'note saved \u2713';
    }
    paintSave();
  }
  note.addEventListener('input', function () {
    paintSave();
    clearTimeout(pause);
    pause = setTimeout(sendNote, 900);
  });
  note.addEventListener('blur', sendNote);
  note.addEventListener('keydown', function (event) {
    if (event.key !== 'Enter' || event.shiftKey) return;
    event.preventDefault();
    note.blur();
  });
  save.addEventListener('click', sendNote);

  window.noteResult = function (ok) {
    if (ok) return;
    sent = '';
    paintSave();
    status.textContent = 'note didn\u2019t save \u2014 press SAVE to retry';
  };

  // The cover cancels copying and selecting; its handlers sit on the
  // document, so stopping these events at the two fields lets them through.
  [word, note].forEach(function (field) {
    ['copy', 'cut', 'selectstart'].forEach(function (type) {
      field.addEventListener(type, function (event) { event.stopPropagation(); });
    });
  });
})
