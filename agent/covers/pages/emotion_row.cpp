#include "agent/covers/pages/emotion_row.h"

#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/shield_bridge.h"

namespace orbitkeeper {

// The row's rules and script (emotion_row_css.cpp, emotion_row_js.cpp).
extern const std::string_view EMOTION_ROW_CSS;
extern const std::string_view EMOTION_ROW_SCRIPT;

std::string_view emotion_css() { return EMOTION_ROW_CSS; }

std::string_view emotion_html() {
  return R"html(<div id="emoWrap">
  <div id="emoHead">What's going on right now?</div>
  <div id="emoChips"></div>
  <input id="chipWord" type="text" maxlength="24" placeholder="one word" autocomplete="off" hidden>
  <div id="emoStatus"></div>
  <div id="emoMicro"></div>
  <div id="emoNoteWrap">
    <div class="emo-prompt">What's been going on since your last check-in?</div>
    <div class="emo-why">We read these for patterns &mdash; so we can help you stop urges before they start.</div>
    <textarea id="emoNote" maxlength="2000" placeholder="Add any context that may help identify patterns."></textarea>
    <button id="emoSave" type="button" disabled>SAVE</button>
  </div>
</div>
)html";
}

std::string emotion_js() {
  Json chips = Json::array();
  for (std::string_view word : EMOTION_CHIPS) chips.push_back(std::string(word));
  std::string js(EMOTION_ROW_SCRIPT);
  js += "({chips: " + js_str(chips);
  js += ", micro: " + js_str(micro_responses_json());
  js += ", customKey: " + js_str(Json(std::string(MICRO_RESPONSE_CUSTOM)));
  js += ", maxPicked: " + std::to_string(EMOTION_MAX_PICKED);
  js += ", maxWordChars: " + std::to_string(EMOTION_CUSTOM_MAX_CHARS);
  js += "});\n";
  return js;
}

}  // namespace orbitkeeper
