#include "agent/covers/pages/session_page.h"

#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/pages/page_parts.h"
#include "agent/covers/pages/shield_css.h"
#include "agent/covers/pages/sky.h"
#include "agent/covers/shield_bridge.h"
#include "common/html_text.h"

namespace orbitkeeper {

// The page's own rules and script (session_page_css.cpp, session_page_js.cpp).
extern const std::string_view SESSION_PAGE_CSS;
extern const std::string_view SESSION_PAGE_SCRIPT;

namespace {

std::string description_of(const Json& value) {
  if (!value.is_object()) return {};
  return json_string(value, "description").value_or("");
}

}  // namespace

std::string session_overlay_html(const Json& example, bool switching, const Json& resumable) {
  const bool offer = resumable.is_object() && !switching;
  std::string prefill = offer ? description_of(resumable) : "";
  if (prefill.empty()) prefill = description_of(example);

  std::string heading = switching ? "Switch mission" : "What is this session for?";
  std::string start = switching ? "Switch" : offer ? "Start something else" : "Start Session";
  std::string hint =
      switching ? "Nothing changes until you switch \u2014 Esc keeps the mission you're on."
      : offer   ? "Your last hour is up. Continuing picks the same session back up where it left off."
                : "There's no session until this is answered \u2014 we'll name it for you.";

  std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Orbitkeeper</title>\n<style>\n";
  html += SHIELD_CSS;
  html += SESSION_PAGE_CSS;
  html += "</style>\n</head>\n<body>\n";
  html += SKY_HTML;
  html += "<div id=\"box\" class=\"kp-card kp-card--g2\">\n<div id=\"boxScroll\">\n";
  html += "<h1 id=\"sHead\">" + html_escape(heading) + "</h1>\n";
  html += R"html(<p class="lead">Say what you're on the computer to do. While this session runs, every scan also asks whether what's on screen is plausibly in service of it. Include the ordinary detours that still count as the work.</p>
<label class="lbl" for="sDesc">What are you doing?</label>
<textarea id="sDesc" maxlength="2000"></textarea>
<div id="sEmoWrap" hidden>
  <div class="lbl">&hellip;and how are you feeling?</div>
  <div id="sEmo"></div>
  <input id="chipWord" type="text" maxlength="24" placeholder="one word" autocomplete="off" hidden>
  <div class="nprompt">What's been going on since your last check-in?</div>
  <div class="nline">We read these for patterns &mdash; so we can help you stop urges before they start.</div>
  <textarea id="sNote" maxlength="2000" placeholder="Add any context that may help identify patterns."></textarea>
</div>
</div>
<div id="boxAct">
)html";
  if (offer) {
    html += "<button id=\"resume\" type=\"button\">Continue: " +
            html_escape(json_string(resumable, "title").value_or("")) + "</button>\n";
  }
  html += "<button id=\"start\" type=\"button\"" + std::string(offer ? " class=\"second\"" : "") +
          ">" + html_escape(start) + "</button>\n";
  if (switching) html += "<button id=\"cancel\" type=\"button\">Keep the mission I'm on</button>\n";
  html += "<div id=\"hint\">" + html_escape(hint) + "</div>\n</div>\n</div>\n";

  Json chips = Json::array();
  for (std::string_view word : EMOTION_CHIPS) chips.push_back(std::string(word));
  html += "<script>\n";
  html += sky_js();
  html += "</script>\n";
  html += shared_scripts_html(true);
  html += "<script>\n";
  html += SESSION_PAGE_SCRIPT;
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
