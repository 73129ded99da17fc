/*
 * Builds the corner cards as self-contained HTML strings. card_html is the shared skeleton: the
 * styles, the faint logo, the label, a scrolling middle, a button row and one call of CARD_PAGE_JS
 * with a JSON value of the page's data. warning_card_html works out the headline and the second
 * line, then hands all visible text to the script inside that JSON, so none of it is written as
 * markup. mission_end_card_html adds the chip words and limits, and is the only caller that loads
 * the chip row script.
 */
#include "agent/covers/pages/card_page.h"

#include "agent/covers/pages/assets/card_journal_note.html.h"
#include "agent/covers/pages/assets/card_mission_end.html.h"
#include "agent/covers/pages/assets/card_page.css.h"
#include "agent/covers/pages/assets/card_page.js.h"
#include "agent/covers/pages/assets/chip_row.css.h"
#include "agent/covers/pages/assets/chip_row.js.h"
#include "agent/covers/pages/assets/page_base.css.h"
#include "agent/covers/pages/brand.h"
#include "agent/covers/pages/emotion_words.h"
#include "agent/covers/pages/font_faces.h"
#include "agent/covers/pages/page_parts.h"
#include "agent/covers/shield_bridge.h"
#include "common/text/unicode_text.h"
#include "common/html_text.h"

namespace orbitkeeper {

namespace {

// The shipped faces, the tokens and base rules every page shares, the card's
// own rules and the chip states.
const std::string& card_css() {
  // A function-local static, so the concatenation runs once, on the first call, and its
  // initialisation is thread-safe under C++11 rules.
  static const std::string css =
      font_faces_css() + std::string(PAGE_BASE_CSS) + std::string(CARD_PAGE_CSS) + std::string(CHIP_ROW_CSS);
  return css;
}

// Absent and whitespace-only text both become nullopt, and other text comes back trimmed: "  "
// gives nullopt, " ship it " gives "ship it".
std::optional<std::string> present(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string value = trim(*text);
  if (value.empty()) return std::nullopt;
  return value;
}

// body_class names the form for the stylesheet; middle and buttons are the
// card's scrolling region and button row; page holds the script's values.
std::string card_html(std::string_view body_class, std::string_view label, const std::string& middle,
                      const std::string& buttons, const Json& page, bool chips) {
  // body_class and label are inserted unescaped because callers pass fixed literals, and the label
  // "&middot;" must stay an entity. Only the logo address, which comes from a file, is escaped.
  std::string html = "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                     "<title>Orbitkeeper</title>\n<style>\n";
  html += card_css();
  html += "</style>\n</head>\n<body class=\"" + std::string(body_class) + "\">\n";
  // When the logo cannot be read, src is empty, and the card rule #cardmark[src=""] hides the
  // image.
  html += "<img id=\"cardmark\" alt=\"\" src=\"" + html_escape(logo_data_uri()) + "\">\n";
  html += "<div id=\"card\">\n<div class=\"label\">" + std::string(label) + "</div>\n";
  html += "<div id=\"scroll\">\n" + middle + "</div>\n";
  html += "<div class=\"buttons\">" + buttons + "</div>\n</div>\n";
  html += chips ? shared_scripts_html({CHIP_ROW_JS}) : shared_scripts_html();
  html += "<script>\n";
  html += CARD_PAGE_JS;
  html += "(" + js_str(page) + ");\n</script>\n</body>\n</html>\n";
  return html;
}

constexpr std::string_view NOTE_STATUS = "<div id=\"noteStatus\"></div>\n";

}  // namespace

std::string lead_of(const std::optional<std::string>& plan, const std::optional<std::string>& message,
                    const std::string& line) {
  // Order of preference is plan, then message, then line. Only line is returned even when it trims
  // to empty, which gives the empty headline.
  if (auto lead = present(plan)) return *lead;
  if (auto lead = present(message)) return *lead;
  return trim(line);
}

std::string warning_card_html(const std::string& line, const std::string& detail, bool offer_mission,
                              const std::optional<std::string>& plan, const std::optional<std::string>& message,
                              const std::optional<Evidence>& ev, bool journal) {
  const std::optional<std::string> said = present(message);
  std::string second;
  // The second line exists only under a plan. For example, with plan "finish report", no message
  // and detail "3 h of video", the card shows "finish report", then "You wrote it yourself: stick
  // to the plan.", then "Why now: 3 h of video". With no plan, second stays empty and the card
  // hides it.
  if (present(plan)) {
    second = said                ? *said
             : !detail.empty()   ? std::string("You wrote it yourself: stick to the plan.")
                                 : line;
  }
  Json texts = {{"line", lead_of(plan, message, line)},
                {"detail", second},
                {"why", detail.empty() ? std::string() : "Why now: " + detail},
                {"ev", ev ? std::string(ev->claim) + " \u2014 " + std::string(ev->citation) : std::string()}};

  std::string middle = "<div id=\"line\"></div>\n<div id=\"detail\"></div>\n<div id=\"why\"></div>\n"
                       "<div id=\"ev\"></div>\n";
  if (journal) {
    middle += CARD_JOURNAL_NOTE_HTML;
    middle += NOTE_STATUS;
  }
  std::string buttons;
  // The journal form never offers SET A MISSION; its note box takes that place.
  if (offer_mission && !journal) buttons += "<button id=\"act\" type=\"button\">SET A MISSION</button>";
  buttons += "<button id=\"dis\" type=\"button\">DISMISS</button>";
  return card_html(journal ? "journal" : "plain", "Orbitkeeper &middot; heads-up", middle, buttons,
                   {{"texts", texts}}, false);
}

std::string mission_end_card_html() {
  // The chip words go to the script in EMOTION_CHIPS order, which sets their display order.
  Json chips = Json::array();
  for (std::string_view word : EMOTION_CHIPS) chips.push_back(std::string(word));
  std::string middle(CARD_MISSION_END_HTML);
  middle += NOTE_STATUS;
  return card_html("mission-end", "Mission complete", middle, "<button id=\"dis\" type=\"button\">DISMISS</button>",
                   {{"chips", chips},
                    {"maxPicked", EMOTION_MAX_PICKED},
                    {"maxWordChars", EMOTION_CUSTOM_MAX_CHARS}},
                   true);
}

}  // namespace orbitkeeper
