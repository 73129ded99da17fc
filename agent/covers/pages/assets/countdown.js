
// countdown(page, heading, shown, render) runs a countdown cover's count:
// from page.seconds one step a second down to 0, each value shown in the
// element shown as render(count). The first time the count reaches 3, 2 or 1
// the heading turns into page.endLine and takes the class "end". With the
// development fast-forward button (#ff) on the page, a click pulls the count
// in to page.fastForwardSeconds and tells the agent ("ff").
function countdown(page, heading, shown, render) {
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
      heading.classList.add('end');
    }
    shown.textContent = render(count);
  }, 1000);

  // The button exists only in development builds. Like the agent, it only
  // ever pulls the end in: a count already below the fast-forward seconds
  // stays where it is. Without the bridge the agent's own clock ends the count.
  var ff = document.getElementById('ff');
  if (ff) {
    ff.addEventListener('click', function () {
      count = Math.min(count, page.fastForwardSeconds);
      shown.textContent = render(count);
      ff.disabled = true;
      sendToAgent('ff');
    });
  }
}
