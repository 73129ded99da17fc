/*
 * Supplies the three pieces of the check-in row for a cover page: rules, markup and script. The
 * page builder places each piece in its own part of the page, and emotion_js must come after the
 * bridge and chip row scripts.
 */
#include "agent/covers/pages/emotion_row.h"

#include "agent/covers/pages/assets/chip_row.css.h"
#include "agent/covers/pages/assets/emotion_row.css.h"
#include "agent/covers/pages/assets/emotion_row.html.h"
#include "agent/covers/pages/assets/emotion_row.js.h"
#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/shield_bridge.h"

namespace orbitkeeper {

std::string emotion_css() { return std::string(EMOTION_ROW_CSS) + std::string(CHIP_ROW_CSS); }

std::string_view emotion_html() { return EMOTION_ROW_HTML; }

std::string emotion_js() {
  Json chips = Json::array();
  for (std::string_view word : EMOTION_CHIPS) chips.push_back(std::string(word));
  std::string js(EMOTION_ROW_JS);
  // Each value goes through js_str or to_string, so the argument object is valid script whatever
  // the words contain.
  js += "({chips: " + js_str(chips);
  js += ", micro: " + js_str(micro_responses_json());
  js += ", customKey: " + js_str(Json(std::string(MICRO_RESPONSE_CUSTOM)));
  js += ", maxPicked: " + std::to_string(EMOTION_MAX_PICKED);
  js += ", maxWordChars: " + std::to_string(EMOTION_CUSTOM_MAX_CHARS);
  js += "});\n";
  return js;
}

}  // namespace orbitkeeper
