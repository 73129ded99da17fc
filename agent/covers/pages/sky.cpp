/*
 * Reads the star-layer data back out of the sky stylesheet and serves the sky's stylesheet, markup
 * and script. parse_star_layers strips comments, splits the sheet into top-level rules, and picks
 * the three star-layer rules. For each layer it decodes the SVG tile's circles, then finds the
 * layer's inset rule and its drift keyframes, and fills a StarLayer. star_layers caches the parse
 * of SKY_CSS; check_sky_data reports its error. sky_js turns the cached layers into JSON and
 * appends them as the argument to SKY_JS.
 */
#include "agent/covers/pages/sky.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <regex>

#include "agent/covers/pages/assets/sky.css.h"
#include "agent/covers/pages/assets/sky.html.h"
#include "agent/covers/pages/assets/sky.js.h"
#include "common/json.h"

namespace orbitkeeper {

namespace {

// The class names a star rule's selector may carry after its leading dot. StarRule::cls points
// into this array, so it outlives any parse.
const std::array<std::string_view, 3> LAYER_CLASSES = {"kp-far", "kp-mid", "kp-near"};

// Views into the comment-free copy of the sheet made in parse_star_layers, valid only while that
// string lives.
struct Rule {
  std::string_view selector;  // trimmed
  std::string_view body;      // between the braces
};

std::string_view strip(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// An unclosed comment drops everything after its opening, ending the sheet early.
std::string without_comments(std::string_view css) {
  std::string out;
  std::size_t pos = 0;
  while (pos < css.size()) {
    const auto start = css.find("/*", pos);
    out += css.substr(pos, start == std::string_view::npos ? std::string_view::npos : start - pos);
    if (start == std::string_view::npos) break;
    const auto end = css.find("*/", start + 2);
    pos = end == std::string_view::npos ? css.size() : end + 2;
  }
  return out;
}

// Top-level rules only (a selector and a body without nested braces); at-rules
// with nested blocks are skipped whole, the keyframes being read separately.
std::vector<Rule> top_level_rules(std::string_view css) {
  std::vector<Rule> rules;
  std::size_t pos = 0;
  while (pos < css.size()) {
    const auto open = css.find('{', pos);
    if (open == std::string_view::npos) break;
    int depth = 1;
    // After the loop, close is one past the matching closing brace, so the body excludes both
    // braces. For "{a}", open is 0, close ends at 3, and the body length 3-0-2 is 1.
    std::size_t close = open + 1;
    bool nested = false;
    for (; close < css.size() && depth > 0; ++close) {
      if (css[close] == '{') depth++, nested = true;
      if (css[close] == '}') depth--;
    }
    // Unbalanced braces end the scan, and the rules found so far are kept.
    if (depth != 0) break;
    // The selector is whatever lies between the previous rule's end and this brace.
    if (!nested) rules.push_back({strip(css.substr(pos, open - pos)), css.substr(open + 1, close - open - 2)});
    pos = close;
  }
  return rules;
}

std::vector<std::string_view> lines_of(std::string_view body) {
  std::vector<std::string_view> lines;
  std::size_t pos = 0;
  // Running up to size inclusive reads a last line that has no newline. A trailing newline yields
  // an empty piece, which is dropped.
  while (pos <= body.size()) {
    auto end = body.find('\n', pos);
    if (end == std::string_view::npos) end = body.size();
    if (auto line = strip(body.substr(pos, end - pos)); !line.empty()) lines.push_back(line);
    pos = end + 1;
  }
  return lines;
}

std::optional<double> number(const std::string& text) {
  double value = 0;
  // from_chars must consume the whole text, so "1.2.3" or "4px" gives nullopt rather than a
  // partial number. A leading '+' is refused too.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A percent sign without two hex digits after it is copied as is, so "%zz" stays three
    // characters.
    if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
      out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The percent-encoded drawing of a line background-image: url("data:image/svg+xml,...").
// Read by hand: the drawing is thousands of characters long, and a regular
// expression over it recurses once per character in libstdc++.
std::optional<std::string_view> data_address(std::string_view line) {
  constexpr std::string_view property = "background-image:";
  constexpr std::string_view open = "url(\"data:image/svg+xml,";
  // Each step must match or the line is rejected. A double quote inside the address is refused
  // because it would end the url string early.
  if (!line.starts_with(property)) return std::nullopt;
  line = strip(line.substr(property.size()));
  if (line.ends_with(';')) line.remove_suffix(1);
  if (!line.starts_with(open) || !line.ends_with("\")")) return std::nullopt;
  line = line.substr(open.size(), line.size() - open.size() - 2);
  if (line.find('"') != std::string_view::npos) return std::nullopt;
  return line;
}

// A star rule, as found in step 1: the drawing, the tile and the animation.
struct StarRule {
  std::string_view cls;
  std::string drawing;  // still percent-encoded
  double tile = 0;
  std::string animation;
  double period = 0;
};

std::optional<StarRule> star_rule(const Rule& rule) {
  // The selector must be exactly a dot and one layer class, so ".kp-far, .x" or ".kp-far:hover" is
  // not a star rule.
  const auto cls = std::find_if(LAYER_CLASSES.begin(), LAYER_CLASSES.end(), [&](std::string_view c) {
    return rule.selector.size() == c.size() + 1 && rule.selector[0] == '.' && rule.selector.substr(1) == c;
  });
  if (cls == LAYER_CLASSES.end()) return std::nullopt;
  const auto lines = lines_of(rule.body);
  // The body must have exactly three lines, read in the order image, size, animation. The one-line
  // inset rule for the same class fails here and is left for inset().
  if (lines.size() != 3) return std::nullopt;
  static const std::regex size(R"re(background-size:\s*(\d+(?:\.\d+)?)px\s+(\d+(?:\.\d+)?)px;?)re");
  static const std::regex animation(
      R"re(animation:\s*(kp-drift-[abc])\s+(\d+(?:\.\d+)?)s(?:\s+[a-z-]+)*;?)re");
  const auto drawing = data_address(lines[0]);
  std::match_results<std::string_view::const_iterator> m_size, m_animation;
  if (!drawing || !std::regex_match(lines[1].begin(), lines[1].end(), m_size, size) ||
      !std::regex_match(lines[2].begin(), lines[2].end(), m_animation, animation) ||
      m_size.str(1) != m_size.str(2)) {
    return std::nullopt;
  }
  // The regexes capture only digit strings that from_chars reads whole, so these dereferences
  // hold.
  return StarRule{*cls, std::string(*drawing), *number(m_size.str(1)), m_animation.str(1),
                  *number(m_animation.str(2))};
}

std::vector<std::array<double, 4>> circles(const std::string& drawing) {
  // Attributes must come in this order with single quotes. A circle written otherwise is not
  // matched and is left out silently.
  static const std::regex circle(
      R"re(<circle cx='(-?[\d.]+)' cy='(-?[\d.]+)' r='([\d.]+)' fill='#[0-9a-fA-F]{3,6}' opacity='([\d.]+)')re");
  std::vector<std::array<double, 4>> stars;
  for (std::sregex_iterator it(drawing.begin(), drawing.end(), circle), end; it != end; ++it) {
    const auto x = number(it->str(1)), y = number(it->str(2)), r = number(it->str(3)), o = number(it->str(4));
    // A match whose numbers do not parse, such as cx='1.2.3', is skipped rather than failing the
    // layer.
    if (x && y && r && o) stars.push_back({*x, *y, *r, *o});
  }
  return stars;
}

// The layer's inset rule: inset: <whole> px <number> %.
std::optional<std::pair<double, double>> inset(const std::vector<Rule>& rules, std::string_view cls) {
  // The first value is vertical pixels and the second horizontal percent, stored by
  // parse_star_layers as iy and ix. The first rule for the class whose whole body matches wins.
  static const std::regex inset_line(R"re(inset:\s*(-?\d+)px\s+(-?\d+(?:\.\d+)?)%;?)re");
  for (const auto& rule : rules) {
    if (rule.selector.size() != cls.size() + 1 || rule.selector.substr(1) != cls) continue;
    const auto body = strip(rule.body);
    std::match_results<std::string_view::const_iterator> m;
    if (std::regex_match(body.begin(), body.end(), m, inset_line)) {
      return std::pair{*number(m.str(1)), *number(m.str(2))};
    }
  }
  return std::nullopt;
}

// The drift keyframes: from translate(0, 0) to translate(<dx>%, <dy>%).
std::optional<std::pair<double, double>> drift(std::string_view css, const std::string& name) {
  std::string flat;
  // All whitespace is removed from the whole sheet first, so the pattern needs none: "@keyframes
  // kp-drift-a { from {" becomes "@keyframeskp-drift-a{from{".
  for (char c : css) {
    if (!std::isspace(static_cast<unsigned char>(c))) flat += c;
  }
  // Built on each call because the name varies. The name can only be kp-drift-a, -b or -c, whose
  // characters need no escaping here.
  const std::regex keyframes("@keyframes" + name +
                             R"re(\{from\{transform:translate\(0,0\);?\}to\{transform:translate\((-?[\d.]+)%,(-?[\d.]+)%\);?\}\})re");
  std::smatch m;
  if (!std::regex_search(flat, m, keyframes)) return std::nullopt;
  const auto dx = number(m.str(1)), dy = number(m.str(2));
  if (!dx || !dy) return std::nullopt;
  return std::pair{*dx, *dy};
}

}  // namespace

StarLayersResult parse_star_layers(std::string_view sheet) {
  const std::string css = without_comments(sheet);
  const auto rules = top_level_rules(css);
  std::vector<StarRule> found;
  for (const auto& rule : rules) {
    if (auto star = star_rule(rule)) found.push_back(std::move(*star));
  }
  // Any count other than three fails before a drawing is decoded, and the count goes into the
  // message.
  if (found.size() != 3) {
    return {{}, "sky: expected 3 star layers in SKY_CSS, found " + std::to_string(found.size())};
  }
  StarLayersResult result;
  // Layers come out in the sheet's order of the star rules, not in LAYER_CLASSES order. Any later
  // failure returns no layers, never a partial set.
  for (const auto& rule : found) {
    StarLayer layer;
    layer.s = circles(percent_decode(rule.drawing));
    if (layer.s.empty()) return {{}, "sky: no stars parsed out of ." + std::string(rule.cls)};
    const auto box = inset(rules, rule.cls);
    if (!box) return {{}, "sky: no inset rule for ." + std::string(rule.cls)};
    const auto move = drift(css, rule.animation);
    if (!move) return {{}, "sky: no keyframes for " + rule.animation};
    layer.t = rule.tile;
    layer.iy = box->first;
    layer.ix = box->second;
    layer.dx = move->first;
    layer.dy = move->second;
    layer.p = rule.period;
    result.layers.push_back(std::move(layer));
  }
  return result;
}

std::string_view sky_css() { return SKY_CSS; }

std::string_view sky_html() { return SKY_HTML; }

const StarLayersResult& star_layers() {
  // A function-local static: parsed once on the first call, with concurrent first calls waiting
  // for it.
  static const StarLayersResult parsed = parse_star_layers(SKY_CSS);
  return parsed;
}

std::optional<std::string> check_sky_data() {
  const auto& parsed = star_layers();
  if (parsed.error.empty()) return std::nullopt;
  return parsed.error;
}

std::string sky_stars_json(const std::vector<StarLayer>& layers) {
  Json out = Json::array();
  for (const auto& layer : layers) {
    Json stars = Json::array();
    for (const auto& star : layer.s) stars.push_back({star[0], star[1], star[2], star[3]});
    out.push_back({{"s", stars}, {"t", layer.t}, {"iy", layer.iy}, {"ix", layer.ix},
                   {"dx", layer.dx}, {"dy", layer.dy}, {"p", layer.p}});
  }
  return out.dump();
}

const std::string& sky_js() {
  // "(json);" is appended to SKY_JS, calling it with the layers. If parsing failed the layers are
  // empty, and it gets an empty array.
  static const std::string script =
      std::string(SKY_JS) + "(" + sky_stars_json(star_layers().layers) + ");\n";
  return script;
}

}  // namespace orbitkeeper
