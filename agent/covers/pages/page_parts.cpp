/*
 * Small builders the cover pages share: a guard on the countdown seconds, the optional development
 * controls, and the first script element, which carries the bridge.
 */
#include "agent/covers/pages/page_parts.h"

#include <algorithm>
#include <cctype>

#include "agent/covers/pages/assets/page_bridge.js.h"
#include "agent/covers/pages/cover_constants.h"

namespace orbitkeeper {

std::string_view safe_seconds(std::string_view seconds) {
  // At most nine digits keeps the number below one billion; "90" passes, while "1e3", "-5" and ""
  // do not.
  const bool digits = !seconds.empty() && seconds.size() <= 9 &&
                      std::all_of(seconds.begin(), seconds.end(),
                                  [](unsigned char c) { return std::isdigit(c); });
  return digits || seconds == OVERLAY_SECONDS_TOKEN ? seconds : "0";
}

std::string dev_controls_html(bool fast_forward, bool dev_mode) {
  if (!fast_forward) return {};
  std::string html = "<div class=\"dev\"><button id=\"ff\" type=\"button\">Fast-forward to " +
                     std::to_string(DEV_FAST_FORWARD_SECONDS) + "s</button>";
  if (dev_mode) html += "<span class=\"dev-tag\">dev mode \u2014 local server</span>";
  html += "</div>\n";
  return html;
}

// The scripts are joined with nothing between them, so each must end where the next can begin.
std::string shared_scripts_html(std::initializer_list<std::string_view> scripts) {
  std::string html = "<script>";
  html += PAGE_BRIDGE_JS;
  for (std::string_view script : scripts) html += script;
  html += "</script>\n";
  return html;
}

}  // namespace orbitkeeper
