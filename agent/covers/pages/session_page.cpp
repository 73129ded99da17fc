/*
 * Assembles the session prompt as one HTML string in a fixed order: the shared cover stylesheet
 * and this page's rules, the sky's markup, the heading, the form and the action buttons, then the
 * sky script, the shared scripts, and the page script called with the page's values. The page has
 * three modes: a mission switch, an offer to resume the mission that ran out, and a plain start.
 * Text placed in markup goes through html_escape, and values handed to the script go through
 * js_str.
 */
#include "agent/covers/pages/session_page.h"

#include "agent/covers/pages/assets/chip_row.css.h"
#include "agent/covers/pages/assets/chip_row.js.h"
#include "agent/covers/pages/assets/session_form.html.h"
#include "agent/covers/pages/assets/session_page.css.h"
#include "agent/covers/pages/assets/session_page.js.h"
#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/pages/page_parts.h"
#include "agent/covers/pages/shield_css.h"
#include "agent/covers/pages/sky.h"
#include "agent/covers/shield_bridge.h"
#include "common/html_text.h"

namespace orbitkeeper {

namespace {

std::string description_of(const Json& value) {
  // Anything but a map, including the null default, gives an empty description.
  if (!value.is_object()) return {};
  return json_string(value, "description").value_or("");
}

}  // namespace

std::string session_overlay_html(const Json& example, bool switching, const Json& resumable) {
  const bool offer = resumable.is_object() && !switching;
  // The resumable description is used only when the resume offer is shown, and an empty one falls
  // back to the example. A switch therefore always prefills from the example.
  std::string prefill = offer ? description_of(resumable) : "";
  if (prefill.empty()) prefill = description_of(example);

  std::string heading = switching ? "Switch mission" : "What is this session for?";
  // The label follows the mode, checked in this order: switching, then the resume offer, then the
  // plain start.
  std::string start = switching ? "Switch" : offer ? "Start something else" : "Start Session";
  std::string hint =
      switching ? "Nothing changes until you switch \u2014 Esc keeps the mission you're on."
      : offer   ? "Your last hour is up. Continuing picks the same session back up where it left off."
                : "There's no session until this is answered \u2014 we'll name it for you.";

  std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Orbitkeeper</title>\n<style>\n";
  html += shield_css();
  html += SESSION_PAGE_CSS;
  html += CHIP_ROW_CSS;
  html += "</style>\n</head>\n<body>\n";
  html += sky_html();
  html += "<div id=\"box\" class=\"kp-card kp-card--g2\">\n<div id=\"boxScroll\">\n";
  html += "<h1 id=\"sHead\">" + html_escape(heading) + "</h1>\n";
  html += SESSION_FORM_HTML;
  html += "</div>\n<div id=\"boxAct\">\n";
  if (offer) {
    html += "<button id=\"resume\" type=\"button\">Continue: " +
            html_escape(json_string(resumable, "title").value_or("")) + "</button>\n";
  }
  // With a resume offer the start button gets the class second, which the page's rules draw as an
  // outlined secondary button below Continue.
  html += "<button id=\"start\" type=\"button\"" + std::string(offer ? " class=\"second\"" : "") +
          ">" + html_escape(start) + "</button>\n";
  if (switching) html += "<button id=\"cancel\" type=\"button\">Keep the mission I'm on</button>\n";
  html += "<div id=\"hint\">" + html_escape(hint) + "</div>\n</div>\n</div>\n";

  Json chips = Json::array();
  for (std::string_view word : EMOTION_CHIPS) chips.push_back(std::string(word));
  html += "<script>\n";
  html += sky_js();
  html += "</script>\n";
  html += shared_scripts_html({CHIP_ROW_JS});
  html += "<script>\n";
  html += SESSION_PAGE_JS;
  // The script asset must end in a function expression, since this call is appended straight after
  // it. Booleans and numbers go in as literals.
  html += "({prefill: " + js_str(Json(prefill));
  html += ", chips: " + js_str(chips);
  html += ", switching: " + std::string(switching ? "true" : "false");
  html += ", maxPicked: " + std::to_string(EMOTION_MAX_PICKED);
  html += ", maxWordChars: " + std::to_string(EMOTION_CUSTOM_MAX_CHARS);
  html += ", maxNoteChars: " + std::to_string(EMOTION_NOTE_MAX_CHARS);
  html += "});\n</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace orbitkeeper
