#include "agent/covers/pages/brand.h"

#include "common/html_text.h"
#include "common/base64.h"
#include "common/json.h"
#include "common/paths.h"

namespace orbitkeeper {

// Two offset squares joined at their corners, and two small four-pointed stars.
const std::string_view BRAND_SVG =
    R"svg(<svg class="kp-brand-mark" viewBox="0 0 993 993" xmlns="http://www.w3.org/2000/svg" aria-hidden="true" fill="none" stroke="#fff" stroke-width="30" stroke-linejoin="round" stroke-linecap="round">)svg"
    R"svg(<rect x="150" y="352" width="490" height="490" rx="18"/>)svg"
    R"svg(<rect x="352" y="150" width="490" height="490" rx="18"/>)svg"
    R"svg(<path d="M150 352L352 150M640 352L842 150M150 842L352 640M640 842L842 640"/>)svg"
    R"svg(<path fill="#fff" stroke-width="10" d="M842 760l16 48 48 16-48 16-16 48-16-48-48-16 48-16z"/>)svg"
    R"svg(<path fill="#fff" stroke-width="8" d="M176 120l11 32 32 11-32 11-11 32-11-32-32-11 32-11z"/>)svg"
    R"svg(</svg>)svg";

const std::string_view BRAND_CSS = R"css(
.kp-brand {
  display: flex;
  align-items: center;
  gap: 1.6vh;
  margin-bottom: 3vh;
}
.kp-brand-mark {
  width: 7.6vh;
  height: 7.6vh;
  flex: none;
  object-fit: contain;
}
.kp-wordmark {
  font-family: var(--serif);
  font-size: 3.4vh;
  font-weight: 400;
  font-style: italic;
  letter-spacing: -0.01em;
  line-height: 1.1;
  color: var(--ink);
}
.kp-wordmark b {
  font-style: normal;
  font-weight: 600;
}
.kp-tagline {
  margin-top: 0.5vh;
  font-size: 1.6vh;
  font-weight: 500;
  text-transform: uppercase;
  letter-spacing: 0.16em;
  color: var(--muted-dim);
}
)css";

std::string read_logo_data_uri(const std::filesystem::path& file) {
  const auto bytes = read_text_file(file);
  if (!bytes || bytes->empty()) return "";
  return "data:image/png;base64," + base64_encode(*bytes);
}

const std::string& logo_data_uri() {
  static const std::string kept = read_logo_data_uri(logo_path());
  return kept;
}

std::string brand_html(const std::optional<std::string>& tagline) {
  const std::string& logo = logo_data_uri();
  std::string mark = logo.empty() ? std::string(BRAND_SVG)
                                  : "<img class=\"kp-brand-mark\" alt=\"\" src=\"" + logo + "\">";
  std::string html = "<div class=\"kp-brand\">" + mark +
                     "<div><div class=\"kp-wordmark\">Orbit<b>keeper</b></div>";
  if (tagline && !tagline->empty()) html += "<div class=\"kp-tagline\">" + html_escape(*tagline) + "</div>";
  return html + "</div></div>";
}

}  // namespace orbitkeeper
