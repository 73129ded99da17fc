#include "agent/covers/pages/page_parts.h"

#include <algorithm>
#include <cctype>

#include "agent/covers/pages/cover_constants.h"

namespace orbitkeeper {

std::string_view safe_seconds(std::string_view seconds) {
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

std::string shared_scripts_html(bool chips) {
  std::string html = "<script>";
  html += PAGE_BRIDGE_JS;
  if (chips) html += CHIP_ROW_JS;
  html += "</script>\n";
  return html;
}

const std::string_view DEV_CONTROLS_CSS = R"css(
.dev {
  margin-top: 3vh;
  display: flex;
  align-items: center;
  gap: 1.2vw;
}
#ff {
  padding: 0.9vh 1.4vw;
  border: 1px dashed rgba(251, 191, 36, 0.6);
  border-radius: 999px;
  background: rgba(251, 191, 36, 0.08);
  color: var(--warn);
  font: 500 0.95vw var(--sans);
  cursor: pointer;
}
#ff:disabled { opacity: 0.5; cursor: default; }
.dev-tag {
  font-size: 0.8vw;
  letter-spacing: 0.08em;
  color: var(--muted-dim);
}
)css";

}  // namespace orbitkeeper
