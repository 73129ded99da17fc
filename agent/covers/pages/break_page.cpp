/*
 * Builds the forced-break cover as one HTML string. The style element stacks the shield rules,
 * then the countdown, page, development and check-in rules, so later rules win ties of equal
 * specificity. The body holds the sky, an empty heading and counter, the fixed copy, one escaped
 * rotating line and finding, the check-in row and the development controls. The page's values
 * reach BREAK_PAGE_JS as the arguments of a call appended after it, so the script sets the heading
 * and the end line as text rather than writing them into markup.
 */
#include "agent/covers/pages/break_page.h"

#include "agent/covers/pages/assets/break_page.css.h"
#include "agent/covers/pages/assets/break_page.js.h"
#include "agent/covers/pages/assets/chip_row.js.h"
#include "agent/covers/pages/assets/countdown.css.h"
#include "agent/covers/pages/assets/countdown.js.h"
#include "agent/covers/pages/assets/dev_controls.css.h"
#include "agent/covers/pages/cover_constants.h"
#include "agent/covers/pages/emotion_row.h"
#include "agent/covers/pages/line_banks.h"
#include "agent/covers/pages/page_parts.h"
#include "agent/covers/pages/shield_css.h"
#include "agent/covers/pages/sky.h"
#include "agent/covers/shield_bridge.h"
#include "common/html_text.h"

namespace orbitkeeper {

std::string break_overlay_html(std::string_view seconds, const std::string& message,
                               bool fast_forward, bool dev_mode) {
  // count goes into the script call unquoted, so it passes through safe_seconds first instead of
  // being appended as given.
  const std::string_view count = safe_seconds(seconds);
  const std::string_view line = next_line(BREAK_LINES);
  const Evidence evidence = next_line(BREAK_EV);
  const std::string_view end_line = next_line(COUNTDOWN_END_LINES);

  std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Orbitkeeper</title>\n<style>\n";
  html += shield_css();
  html += COUNTDOWN_CSS;
  html += BREAK_PAGE_CSS;
  html += DEV_CONTROLS_CSS;
  html += emotion_css();
  html += "</style>\n</head>\n<body";
  // A laptop screen must fit the development controls too.
  if (fast_forward) html += " class=\"compact\"";
  html += ">\n";
  html += sky_html();
  html += "<h1 id=\"msg\"></h1>\n<div id=\"c\" class=\"kp-glow\"></div>\n"
          "<p class=\"bexp\">Every device on this account is covered until the timer runs out. "
          "Sleeping the machine doesn't pause it \u2014 the clock is on the server, so ten minutes "
          "away is ten minutes gone.</p>\n";
  // The rotating line and finding are written straight into markup, so both are escaped here,
  // unlike the heading, which the script sets as text.
  html += "<p class=\"bline\">" + html_escape(line) + "</p>\n";
  html += "<p class=\"bev\">" + html_escape(evidence.claim) + " <span class=\"cite\">\u2014 " +
          html_escape(evidence.citation) + "</span></p>\n";
  html += emotion_html();
  html += dev_controls_html(fast_forward, dev_mode);
  html += shared_scripts_html({CHIP_ROW_JS, COUNTDOWN_JS});
  html += "<script>\n";
  html += BREAK_PAGE_JS;
  html += "({seconds: ";
  html += count;
  // js_str turns the JSON value into text that can sit inside the script element. The end line is
  // sent now but shown only when the countdown reaches 3, 2 or 1.
  html += ", message: " + js_str(Json(message));
  html += ", endLine: " + js_str(Json(std::string(end_line)));
  html += ", fastForwardSeconds: " + std::to_string(DEV_FAST_FORWARD_SECONDS);
  html += "});\n</script>\n<script>\n";
  html += emotion_js();
  html += "</script>\n<script>\n";
  html += sky_js();
  html += "</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace orbitkeeper
