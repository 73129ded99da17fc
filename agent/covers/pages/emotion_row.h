#pragma once
// The check-in row a countdown cover carries: feeling chips with a "+" for the
// user's own word, a quiet line answering the word tapped on, and an always
// open note box. It stays hidden until the agent says the service granted the
// check-in slot.
//
// Posted: {"type":"checkinAsk","surface":"cover"} on load,
// {"type":"emotion","emotions":[...]} with the whole selection on every tap,
// {"type":"emotionNote","note":...}. Called by the agent:
// window.checkinAllowed(ok), window.emotionResult(ok, selection),
// window.noteResult(ok).

#include <string>
#include <string_view>

namespace orbitkeeper {

/// The row's rules with the chip states (chip_row.css), after the page's own
/// in its style element.
std::string emotion_css();

/// The row's markup (the wrap emoWrap and everything in it).
std::string_view emotion_html();

/// The row's script with its words, limits and micro-responses. Needs
/// the bridge and the chip row (page_bridge.js, chip_row.js) earlier on the
/// page.
std::string emotion_js();

}  // namespace orbitkeeper
