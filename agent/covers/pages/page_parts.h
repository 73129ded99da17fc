#pragma once
// Pieces the pages share: the check on the seconds a countdown page is given,
// the development controls with their styles, the one way a page posts to the
// agent, and the row of feeling chips.

#include <string>
#include <string_view>

namespace orbitkeeper {

/// The seconds as a page may show them: OVERLAY_SECONDS_TOKEN (which the
/// agent replaces per window) or up to nine decimal digits; anything else
/// becomes "0", so no text can reach a page's script through it.
std::string_view safe_seconds(std::string_view seconds);

/// The fast-forward button ("ff") and, in dev mode, the "dev mode — local
/// server" tag; empty without fast_forward.
std::string dev_controls_html(bool fast_forward, bool dev_mode);

/// The styles of dev_controls_html's markup.
extern const std::string_view DEV_CONTROLS_CSS;

/// Script, in its own <script> element before every other script of a page:
/// sendToAgent(text) posts the text over the bridge and postToAgent(message)
/// posts the message's JSON text; both return false when the bridge throws,
/// so the page can undo what it showed.
extern const std::string_view PAGE_BRIDGE_JS;

/// Script defining chipRow(row, input, words, maxChars, tap): fills the row
/// element with one button (class "chip") per word and a "+" button that
/// shows and focuses the one-word input; Enter there takes the word, gives it
/// a chip before "+" when it has none and calls tap(word). A click on a chip
/// calls tap(word). Returns {normalise(text), toggled(selection, word, max),
/// paint(selection)}: normalise trims, lower-cases and cuts to maxChars
/// characters; toggled is the selection with the word taken out or added at
/// the end, or null when it would hold more than max words; paint marks the
/// selection's chips with the class "picked".
extern const std::string_view CHIP_ROW_JS;

/// A <script> element with PAGE_BRIDGE_JS and, with chips, CHIP_ROW_JS: the
/// first script of a page.
std::string shared_scripts_html(bool chips);

}  // namespace orbitkeeper
