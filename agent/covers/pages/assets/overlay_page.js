// The block cover page's own script, a function expression of the page's
// values; overlay_html appends the call with them, each made script-safe.
(function (page) {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var REFUSED = '#ffb4b4', ACCEPTED = '#8ef0b8';

  countdown(page, $('h'), $('c'), String);

  // Panels: the quote, the reason, and the appeal form under the reason.
  var panel = $('panel'), label = $('panelLbl'), text = $('panelTxt');
  var form = $('chalForm'), area = $('chalTxt'), submit = $('chalSend'), status = $('chalMsg');
  function open(title, body, isQuote) {
    label.textContent = title;
    text.textContent = body;
    text.classList.toggle('quote', isQuote);
    panel.classList.add('open');
  }
  function close() { panel.classList.remove('open'); }
  $('quoteBtn').addEventListener('click', function () { open('Worth remembering', page.quote, true); });
  $('reasonBtn').addEventListener('click', function () { open('Why this block fired', page.reason, false); });
  $('chalBtn').addEventListener('click', function () {
    open(page.rule ? 'Challenge the \u201c' + page.rule + '\u201d rule' : 'Challenge this block', page.reason, false);
    form.classList.add('shown');
    status.textContent = '';
    setTimeout(function () { area.focus(); }, 50);
  });
  panel.addEventListener('click', function (event) { if (event.target === panel) close(); });
  document.addEventListener('keydown', function (event) { if (event.key === 'Escape') close(); });

  function say(message, colour) {
    status.textContent = message;
    status.style.color = colour || '';
  }
  submit.addEventListener('click', function () {
    var argument = area.value.trim();
    if (Array.from(argument).length < 10) {
      say('Say a bit more about what was actually on screen.', REFUSED);
      return;
    }
    submit.disabled = true;
    say('Submitting for review\u2026');
    if (!postToAgent({ type: 'challenge', argument: argument })) {
      say('Could not reach Orbitkeeper.', REFUSED);
      submit.disabled = false;
    }
  });

  // The agent's verdict on the appeal, delivered to every display's copy.
  window.challengeResult = function (ok, message) {
    say(String(message), ok ? ACCEPTED : REFUSED);
    submit.disabled = !!ok;
    if (ok) area.disabled = true;
  };

  // Nothing on the cover can be selected or copied, except the argument being typed.
  ['copy', 'cut', 'selectstart', 'contextmenu', 'dragstart'].forEach(function (type) {
    document.addEventListener(type, function (event) {
      var inArgument = event.target === area && type !== 'contextmenu' && type !== 'dragstart';
      if (!inArgument) event.preventDefault();
    });
  });
})
