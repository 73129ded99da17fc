/*
 * Assembles the block cover as one HTML text. It first takes the reason bank's next line and the
 * next end line, then writes the styles, the sky, the heading, the count, the line, an optional
 * note and check-in row, the development controls and the panels. The scripts come last: the
 * bridge with the countdown (plus the chip row for a check-in), the page script called with its
 * values, the check-in script, and the sky script. Each call advances two rotations.
 */
#include "agent/covers/pages/overlay_page.h"

#include "agent/covers/pages/assets/chip_row.js.h"
#include "agent/covers/pages/assets/countdown.css.h"
#include "agent/covers/pages/assets/countdown.js.h"
#include "agent/covers/pages/assets/dev_controls.css.h"
#include "agent/covers/pages/assets/overlay_page.css.h"
#include "agent/covers/pages/assets/overlay_page.js.h"
#include "agent/covers/pages/assets/overlay_panels.html.h"
#include "agent/covers/pages/cover_constants.h"
#include "agent/covers/pages/emotion_row.h"
#include "agent/covers/pages/line_banks.h"
#include "agent/covers/pages/page_parts.h"
#include "agent/covers/pages/reason_text.h"
#include "agent/covers/pages/shield_css.h"
#include "agent/covers/pages/sky.h"
#include "agent/covers/shield_bridge.h"
#include "common/html_text.h"

namespace orbitkeeper {

std::string overlay_html(std::string_view seconds, const OverlayPageOptions& options) {
  // Checked first because count is spliced unescaped into both the visible div and the script
  // call.
  const std::string_view count = safe_seconds(seconds);
  const std::string_view line = next_line(line_bank_for(options.reason));
  const std::string_view end_line = next_line(COUNTDOWN_END_LINES);
  // Only a log id decides whether the check-in row appears; note, reason and rule play no part.
  const bool checkin = options.log_id.has_value();

  std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Orbitkeeper</title>\n<style>\n";
  html += shield_css();
  html += COUNTDOWN_CSS;
  html += OVERLAY_PAGE_CSS;
  html += DEV_CONTROLS_CSS;
  if (checkin) html += emotion_css();
  html += "</style>\n</head>\n<body>\n";
  html += sky_html();
  html += "<h1 id=\"h\">Time for a break</h1>\n<div id=\"c\" class=\"kp-glow\">";
  html += count;
  html += "</div>\n<p class=\"line\">" + html_escape(line) + "</p>\n";
  if (options.note) html += "<p class=\"note\">" + html_escape(*options.note) + "</p>\n";
  if (checkin) html += emotion_html();
  html += dev_controls_html(options.fast_forward, options.dev_mode);
  html += OVERLAY_PANELS_HTML;
  // The chip row script goes in, ahead of the countdown, only when the check-in row needs it.
  html += checkin ? shared_scripts_html({CHIP_ROW_JS, COUNTDOWN_JS}) : shared_scripts_html({COUNTDOWN_JS});
  html += "<script>\n";
  html += OVERLAY_PAGE_JS;
  html += "({seconds: ";
  html += count;
  html += ", fastForwardSeconds: " + std::to_string(DEV_FAST_FORWARD_SECONDS);
  html += ", quote: " + js_str(Json(std::string(OBSESSION_QUOTE)));
  html += ", reason: " + js_str(Json(humanize_reason(options.reason, options.rule)));
  html += ", rule: " + (options.rule ? js_str(*options.rule) : std::string("null"));
  html += ", endLine: " + js_str(Json(std::string(end_line)));
  html += "});\n</script>\n";
  if (checkin) html += "<script>\n" + emotion_js() + "</script>\n";
  html += "<script>\n";
  html += sky_js();
  html += "</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace orbitkeeper
