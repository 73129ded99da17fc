/*
 * Generates the @font-face rules for the shipped fonts from one table. Each row becomes a
 * normal-style face with font-display swap, so text shows in a fallback face until the file loads,
 * and the row gets a unicode-range only when it has one.
 */
#include "agent/covers/pages/font_faces.h"

#include <string_view>

#include "agent/covers/page_resources.h"

namespace orbitkeeper {

namespace {

struct FontFace {
  std::string_view family;
  int weight;
  std::string_view file;
  std::string_view unicode_range;  // empty: the whole file
};

// Playfair Display comes split by script (Fontsource's files); the browser
// fetches a part only when the page holds a character of its range. Inter
// comes whole (Debian's fonts-inter).
constexpr std::string_view LATIN =
    "U+0000-00FF,U+0131,U+0152-0153,U+02BB-02BC,U+02C6,U+02DA,U+02DC,U+0304,U+0308,U+0329,U+2000-206F,"
    "U+20AC,U+2122,U+2191,U+2193,U+2212,U+2215,U+FEFF,U+FFFD";
// LATIN and LATIN_EXT overlap on a few code points, so text holding one of those can make the
// browser fetch both parts.
constexpr std::string_view LATIN_EXT =
    "U+0100-02BA,U+02BD-02C5,U+02C7-02CC,U+02CE-02D7,U+02DD-02FF,U+0304,U+0308,U+0329,U+1D00-1DBF,"
    "U+1E00-1E9F,U+1EF2-1EFF,U+2020,U+20A0-20AB,U+20AD-20C0,U+2113,U+2C60-2C7F,U+A720-A7FF";

// Each Playfair Display weight has two rows sharing the family and weight, split only by range.
// Each Inter weight has one row with an empty range, which covers the whole file.
constexpr FontFace FACES[] = {
    {"Playfair Display", 500, "playfair-display-latin-500-normal.woff2", LATIN},
    {"Playfair Display", 500, "playfair-display-latin-ext-500-normal.woff2", LATIN_EXT},
    {"Playfair Display", 600, "playfair-display-latin-600-normal.woff2", LATIN},
    {"Playfair Display", 600, "playfair-display-latin-ext-600-normal.woff2", LATIN_EXT},
    {"Playfair Display", 700, "playfair-display-latin-700-normal.woff2", LATIN},
    {"Playfair Display", 700, "playfair-display-latin-ext-700-normal.woff2", LATIN_EXT},
    {"Playfair Display", 800, "playfair-display-latin-800-normal.woff2", LATIN},
    {"Playfair Display", 800, "playfair-display-latin-ext-800-normal.woff2", LATIN_EXT},
    {"Inter", 300, "Inter-Light.otf", ""},
    {"Inter", 400, "Inter-Regular.otf", ""},
    {"Inter", 500, "Inter-Medium.otf", ""},
    {"Inter", 600, "Inter-SemiBold.otf", ""},
    {"Inter", 700, "Inter-Bold.otf", ""},
    {"Inter", 800, "Inter-ExtraBold.otf", ""},
};

// Anything not ending in .woff2 is declared opentype, which fits the .otf Inter files.
std::string_view format_of(std::string_view file) { return file.ends_with(".woff2") ? "woff2" : "opentype"; }

}  // namespace

std::string font_faces_css() {
  std::string css;
  for (const FontFace& face : FACES) {
    css += "@font-face {\n  font-family: \"" + std::string(face.family) + "\";\n  font-style: normal;\n";
    css += "  font-weight: " + std::to_string(face.weight) + ";\n  font-display: swap;\n";
    css += "  src: url(\"" + font_url(face.file) + "\") format(\"" + std::string(format_of(face.file)) + "\");\n";
    if (!face.unicode_range.empty()) css += "  unicode-range: " + std::string(face.unicode_range) + ";\n";
    css += "}\n";
  }
  return css;
}

}  // namespace orbitkeeper
