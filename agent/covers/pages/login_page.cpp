/*
 * Builds the login cover as one HTML text. The head holds the shield, brand and login styles. The
 * body holds the sky, then a scrolling card with the brand header, the fields and the actions,
 * then the bridge script, the login script called with the three values, and finally the sky
 * script. The noun appears in markup escaped and in the script call as a JSON literal.
 */
#include "agent/covers/pages/login_page.h"

#include "agent/covers/pages/assets/brand.css.h"
#include "agent/covers/pages/assets/login_actions.html.h"
#include "agent/covers/pages/assets/login_fields.html.h"
#include "agent/covers/pages/assets/login_page.css.h"
#include "agent/covers/pages/assets/login_page.js.h"
#include "agent/covers/pages/brand.h"
#include "agent/covers/pages/page_parts.h"
#include "agent/covers/pages/shield_css.h"
#include "agent/covers/pages/sky.h"
#include "agent/covers/shield_bridge.h"
#include "common/html_text.h"

namespace orbitkeeper {

std::string login_overlay_html(std::string_view default_device_name, std::string_view noun,
                               std::string_view os_label) {
  // Escaped once and reused in the lead paragraph, the device label and the placeholder.
  const std::string n = html_escape(noun);
  std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Orbitkeeper</title>\n<style>\n";
  html += shield_css();
  html += BRAND_CSS;
  html += LOGIN_PAGE_CSS;
  html += "</style>\n</head>\n<body>\n";
  html += sky_html();
  html += "<div class=\"kp-card login-card\"><div class=\"login-scroll\">\n";
  html += brand_html("Sign in to enforce your rules on this " + std::string(noun) + ".");
  html += "<p class=\"lead\">Your account is where the rules, the missions and the usage live. Give this " + n +
          " a name too \u2014 it's how you'll tell it apart from your others in the dashboard.</p>\n";
  html += LOGIN_FIELDS_HTML;
  html += "<label for=\"device\">Name for this " + n + "</label>\n";
  html += "<input id=\"device\" type=\"text\" autocapitalize=\"words\" autocorrect=\"off\" spellcheck=\"false\" "
          "placeholder=\"Name for this " + n + "\">\n";
  html += LOGIN_ACTIONS_HTML;
  html += "</div></div>\n";
  html += shared_scripts_html();
  html += "<script>\n";
  html += LOGIN_PAGE_JS;
  // LOGIN_PAGE_JS is followed directly by this object literal in parentheses, so it must end in an
  // expression that a call can follow. Each value enters the script through js_str, never as raw
  // text.
  html += "({deviceName: " + js_str(Json(std::string(default_device_name)));
  html += ", noun: " + js_str(Json(std::string(noun)));
  html += ", osLabel: " + js_str(Json(std::string(os_label)));
  html += "});\n</script>\n<script>\n";
  html += sky_js();
  html += "</script>\n</body>\n</html>\n";
  return html;
}

}  // namespace orbitkeeper
