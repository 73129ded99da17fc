// The block cover page's own script, a function expression of the page's
// values; overlay_html appends the call with them, each made script-safe.
#include <string_view>

namespace orbitkeeper {

// Declared extern for external linkage. The text is a parenthesised function expression without a
// call, so the builder must append the argument list. The object it receives must carry seconds,
// endLine, quote, reason, rule and fastForwardSeconds, and the script relies on postToAgent and
// sendToAgent from an earlier script.
extern const std::string_view OVERLAY_PAGE_SCRIPT;

// Countdown example: from 5 the ticks show 4, then 3, at which point the heading becomes the end
// line; 2, 1 and 0 follow, and the next tick clamps -1 back to 0 and stops the timer. A start of 1
// reaches 0 without ever showing the end line. An appeal shorter than ten characters, counted as
// code points, never posts. A failed post re-enables the button. challengeResult with ok leaves
// both the button and the text area disabled, and without ok it re-enables the button.
const std::string_view OVERLAY_PAGE_SCRIPT = R"js((function (page) {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var REFUSED = '#ffb4b4', ACCEPTED = '#8ef0b8';

  // Countdown: one step a second down to 0; the heading turns into the end
  // line the first time the count reaches 3, 2 or 1.
  var count = page.seconds, ended = false;
  var heading = $('h'), shown = $('c');
  var timer = setInterval(function () {
    count -= 1;
    if (count < 0) {
      count = 0;
      clearInterval(timer);
    }
    if (!ended && count >= 1 && count <= 3) {
      ended = true;
      heading.textContent = page.endLine;
      heading.classList.add('end');
    }
    shown.textContent = String(count);
  }, 1000);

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

  // Development fast-forward; the button exists only in development builds.
  // Like the agent, it only ever pulls the end in: a count already below the
  // fast-forward seconds stays where it is.
  var ff = $('ff');
  if (ff) {
    ff.addEventListener('click', function () {
      count = Math.min(count, page.fastForwardSeconds);
      shown.textContent = String(count);
      ff.disabled = true;
      sendToAgent('ff');
    });
  }

  // Nothing on the cover can be selected or copied, except the argument being typed.
  ['copy', 'cut', 'selectstart', 'contextmenu', 'dragstart'].forEach(function (type) {
    document.addEventListener(type, function (event) {
      var inArgument = event.target === area && type !== 'contextmenu' && type !== 'dragstart';
      if (!inArgument) event.preventDefault();
    });
  });
}))js";

}  // namespace orbitkeeper
