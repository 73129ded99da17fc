#include "agent/covers/pages/overlay_page.h"

#include "agent/covers/pages/cover_constants.h"
#include "common/html_text.h"
#include "agent/covers/shield_bridge.h"
#include "agent/covers/pages/emotion_row.h"
#include "agent/covers/pages/line_banks.h"
#include "agent/covers/pages/page_parts.h"
#include "agent/covers/pages/reason_text.h"
#include "agent/covers/pages/shield_css.h"
#include "agent/covers/pages/sky.h"

namespace orbitkeeper {

// The page's own rules and script (overlay_page_css.cpp, overlay_page_js.cpp).
extern const std::string_view OVERLAY_PAGE_CSS;
extern const std::string_view OVERLAY_PAGE_SCRIPT;

std::string overlay_html(std::string_view seconds, const OverlayPageOptions& options) {
  const std::string_view count = safe_seconds(seconds);
  const std::string_view line = next_line(line_bank_for(options.reason));
  const std::string_view end_line = next_line(COUNTDOWN_END_LINES);
  const bool checkin = options.log_id.has_value();

  std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Orbitkeeper</title>\n<style>\n";
  html += SHIELD_CSS;
  html += OVERLAY_PAGE_CSS;
  html += DEV_CONTROLS_CSS;
  if (checkin) html += emotion_css();
  html += "</style>\n</head>\n<body>\n";
  html += SKY_HTML;
  html += "<h1 id=\"h\">Time for a break</h1>\n<div id=\"c\" class=\"kp-glow\">";
  html += count;
  html += "</div>\n<p class=\"line\">" + html_escape(line) + "</p>\n";
  if (options.note) html += "<p class=\"note\">" + html_escape(*options.note) + "</p>\n";
  if (checkin) html += emotion_html();
  html += dev_controls_html(options.fast_forward, options.dev_mode);
  html += R"html(<button id="chalBtn" class="corner kp-glass" type="button"><b>CHALLENGE</b><small>submit argument and alter rule</small></button>
<button id="quoteBtn" class="corner kp-glass" type="button" aria-label="Read the quote">&#8220;</button>
<button id="reasonBtn" class="corner kp-glass" type="button">REASON</button>
<div id="panel" class="kp-glass">
  <div id="panelBox" class="kp-card kp-card--g3">
    <div id="panelLbl"></div>
    <div id="panelTxt"></div>
    <div id="chalForm">
      <textarea id="chalTxt" maxlength="1000" placeholder="Why was this wrong? Describe what was actually on screen &#8212; e.g. an article about birds where a species name matched a blocked word."></textarea>
      <div class="chal-row"><button id="chalSend" type="button">SUBMIT ARGUMENT</button><div id="chalMsg"></div></div>
    </div>
    <div id="panelHint">Click anywhere to close</div>
  </div>
</div>
)html";
  html += shared_scripts_html(checkin);
  html += "<script>\n";
  html += OVERLAY_PAGE_SCRIPT;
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
