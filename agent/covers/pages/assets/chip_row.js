// chipRow(row, input, words, maxChars, tap): fills the row element with one
// button (class "chip") per word and a "+" button that shows and focuses the
// one-word input; Enter there takes the word, gives it a chip before "+" when
// it has none and calls tap(word). A click on a chip calls tap(word). Returns
// {normalise(text), toggled(selection, word, max), paint(selection)}:
// normalise trims, lower-cases and cuts to maxChars characters; toggled is
// the selection with the word taken out or added at the end, or null when it
// would hold more than max words; paint marks the selection's chips with the
// class "picked". The chips' states are styled by chip_row.css.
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
