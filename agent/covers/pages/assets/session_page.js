// The session prompt's own script, a function expression of the page's
// values; session_overlay_html appends the call with them, each made
// script-safe.
(function (page) {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var desc = $('sDesc'), note = $('sNote'), word = $('chipWord'), chipBox = $('sEmo');
  var start = $('start'), resume = $('resume'), cancel = $('cancel');

  // Lengths count characters, not UTF-16 units, as the agent does.
  function cut(text, max) { return Array.from(text).slice(0, max).join(''); }

  desc.value = page.prefill;
  setTimeout(function () { desc.focus(); }, 60);

  // The check-in row shows only when the service grants the slot; without an
  // answer the prompt works without it.
  window.checkinAllowed = function (ok) {
    if (ok === true) $('sEmoWrap').hidden = false;
  };
  postToAgent({ type: 'checkinAsk', surface: 'session' });

  // Chips: a tap toggles its word; nothing is posted until the start, since
  // the check-in needs the new mission's id.
  var picked = [];
  var chips = chipRow(chipBox, word, page.chips, page.maxWordChars, function (raw) {
    var w = chips.normalise(raw);
    var next = w && chips.toggled(picked, w, page.maxPicked);
    if (!next) return;
    picked = next;
    chips.paint(picked);
  });

  function submit() {
    var description = desc.value.trim() || page.prefill;
    if (!description || start.disabled) return;
    // A word still typed in the field counts when it is new and there is room.
    var typed = word.hidden ? '' : chips.normalise(word.value);
    if (typed && picked.indexOf(typed) < 0 && picked.length < page.maxPicked) picked.push(typed);
    start.disabled = true;
    var sent = postToAgent({ type: 'session', description: description, emotions: picked.slice(),
      note: cut(note.value.trim(), page.maxNoteChars) });
    if (!sent) start.disabled = false;
  }
  start.addEventListener('click', submit);

  if (resume) {
    resume.addEventListener('click', function () {
      if (resume.disabled) return;
      resume.disabled = start.disabled = true;
      if (!postToAgent({ type: 'sessionResume' })) resume.disabled = start.disabled = false;
    });
  }

  function keep() {
    if (!cancel || cancel.disabled) return;
    cancel.disabled = true;
    if (!postToAgent({ type: 'sessionCancel' })) cancel.disabled = false;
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
})
