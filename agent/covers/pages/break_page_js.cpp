// The forced-break page's own script, a function expression of the page's
// values; break_overlay_html appends the call with them, each made script-safe.
#include <string_view>

namespace orbitkeeper {

// Declared extern so that the const definition below has external linkage instead of the internal
// linkage a namespace-scope const gets by default.
extern const std::string_view BREAK_PAGE_SCRIPT;

// The script owns the count: it ticks down from page.seconds and never rereads anything, and
// minutes never wrap into hours, so 3600 shows as 60:00. A start of 0 or 1 never shows the end
// line, because one tick already leaves 0. Fast-forward from 10 sets 3, and the next tick, at 2,
// swaps the heading. Disabling the button keeps it from being sent twice.
const std::string_view BREAK_PAGE_SCRIPT = R"js((function (page) {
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

  // One step a second down to 0; the heading turns into the end line the first
  // time the count reaches 3, 2 or 1.
  var count = page.seconds, ended = false;
  shown.textContent = render(count);
  var timer = setInterval(function () {
    count -= 1;
    if (count <= 0) {
      count = 0;
      clearInterval(timer);
    }
    if (!ended && count >= 1 && count <= 3) {
      ended = true;
      heading.textContent = page.endLine;
    }
    shown.textContent = render(count);
  }, 1000);

  // Nothing on the cover can be selected, copied or dragged.
  ['copy', 'cut', 'contextmenu', 'selectstart', 'dragstart'].forEach(function (type) {
    document.addEventListener(type, function (event) { event.preventDefault(); });
  });

  // Development fast-forward; the button exists only in development builds.
  // It only ever pulls the end in, as the agent does.
  var ff = $('ff');
  if (ff) {
    ff.addEventListener('click', function () {
      count = Math.min(count, page.fastForwardSeconds);
      shown.textContent = render(count);
      ff.disabled = true;
      // Without the bridge the agent's own clock ends the break.
      sendToAgent('ff');
    });
  }
}))js";

}  // namespace orbitkeeper
