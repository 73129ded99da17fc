// Scripts every page or several pages share (page_parts.h).
#include <string_view>

#include "agent/covers/pages/page_parts.h"

namespace orbitkeeper {

// sendToAgent returns false instead of throwing when the webkit message handler is missing,
// because reading a property of undefined throws inside the try. postToAgent sends an object as
// its JSON text; the block cover's challenge message travels this way, while "ff" goes as bare
// text.
const std::string_view PAGE_BRIDGE_JS = R"js(
function sendToAgent(text) {
  try {
    window.webkit.messageHandlers.orbitkeeper.postMessage(text);
    return true;
  } catch (e) {
    return false;
  }
}
function postToAgent(message) { return sendToAgent(JSON.stringify(message)); }
)js";

// chipRow builds one chip per word plus a trailing + chip that reveals the input. Enter normalises
// the text (trimmed, lower-cased, cut to maxChars code points), hides the input, adds a chip
// before + unless that word already has one, and reports the word through tap. Text that is empty
// after normalising is dropped without a tap. toggled returns the selection without the word, with
// it appended, or null when the selection is full; for example, with max 2 and ["calm","tired"],
// adding "sad" gives null.
const std::string_view CHIP_ROW_JS = R"js(
function chipRow(row, input, words, maxChars, tap) {
  // Lengths count characters, not UTF-16 units, as the agent does.
  function normalise(text) {
    return Array.from(String(text).trim().toLowerCase()).slice(0, maxChars).join('').trim();
  }
  var chips = {};
  function add(word, before) {
    var chip = document.createElement('button');
    chip.type = 'button';
    chip.className = 'chip';
    chip.textContent = word;
    chip.addEventListener('click', function () { tap(word); });
    row.insertBefore(chip, before || null);
    chips[word] = chip;
  }
  words.forEach(function (word) { add(word); });
  var plus = document.createElement('button');
  plus.type = 'button';
  plus.className = 'chip plus';
  plus.textContent = '+';
  plus.setAttribute('aria-label', 'Your own word');
  plus.addEventListener('click', function () {
    input.hidden = false;
    input.focus();
  });
  row.appendChild(plus);

  // The page's own key handlers never see what is typed here.
  ['keydown', 'keypress', 'keyup'].forEach(function (type) {
    input.addEventListener(type, function (event) { event.stopPropagation(); });
  });
  input.addEventListener('keydown', function (event) {
    if (event.key !== 'Enter') return;
    event.preventDefault();
    var word = normalise(input.value);
    input.value = '';
    input.hidden = true;
    if (!word) return;
    if (!chips[word]) add(word, plus);
    tap(word);
  });

  return {
    normalise: normalise,
    toggled: function (selection, word, max) {
      var at = selection.indexOf(word);
      if (at >= 0) return selection.slice(0, at).concat(selection.slice(at + 1));
      return selection.length < max ? selection.concat([word]) : null;
    },
    paint: function (selection) {
      Object.keys(chips).forEach(function (word) {
        chips[word].classList.toggle('picked', selection.indexOf(word) >= 0);
      });
    },
  };
}
)js";

}  // namespace orbitkeeper
