// The forced-break page's own script, a function expression of the page's
// values; break_overlay_html appends the call with them, each made script-safe.
(function (page) {
  'use strict';
  var $ = function (id) { return document.getElementById(id); };
  var heading = $('msg'), shown = $('c');

  // The service's heading is text, never markup.
  heading.textContent = page.message;

  // Minutes are not padded, seconds always two digits: 600 is 10:00, 65 is 1:05.
  function render(count) {
    var seconds = count % 60;
    return Math.floor(count / 60) + ':' + (seconds < 10 ? '0' : '') + seconds;
  }

  countdown(page, heading, shown, render);

  // Nothing on the cover can be selected, copied or dragged.
  ['copy', 'cut', 'contextmenu', 'selectstart', 'dragstart'].forEach(function (type) {
    document.addEventListener(type, function (event) { event.preventDefault(); });
  });
})
