#include "agent/covers/pages/brand.h"

#include "agent/covers/pages/assets/brand.svg.h"
#include "common/html_text.h"
#include "common/base64.h"
#include "common/json.h"
#include "common/paths.h"

namespace orbitkeeper {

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
  // The built-in mark is two offset squares joined at their corners and two
  // small four-pointed stars, a white outline drawing on a 993-unit square.
  std::string mark = logo.empty() ? std::string(BRAND_SVG)
                                  : "<img class=\"kp-brand-mark\" alt=\"\" src=\"" + logo + "\">";
  std::string html = "<div class=\"kp-brand\">" + mark +
                     "<div><div class=\"kp-wordmark\">Orbit<b>keeper</b></div>";
  if (tagline && !tagline->empty()) html += "<div class=\"kp-tagline\">" + html_escape(*tagline) + "</div>";
  return html + "</div></div>";
}

}  // namespace orbitkeeper
