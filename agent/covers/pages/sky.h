#pragma once
// The star-field sky behind every full-screen cover: its stylesheet, markup and
// scripts, and the star layers read back out of the stylesheet at start.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orbitkeeper {

/// SKY_CSS, the sky's stylesheet (assets/sky.css), with the star-layer data in
/// its .kp-far, .kp-mid and .kp-near rules. shield_css() includes it.
std::string_view sky_css();

/// The sky's markup (assets/sky.html), first in every cover page's body: the
/// star drawing the star field script fills, the nine constellation figures,
/// the light (the wash and the vignette, one image the sky script paints) and
/// the eye button that blacks the page out, last.
std::string_view sky_html();

/// One star layer, far to near (also the painting order).
struct StarLayer {
  std::vector<std::array<double, 4>> s;  // stars: x, y, radius, opacity in tile pixels
  double t = 0;                          // tile size, pixels
  double iy = 0;                         // vertical inset, pixels
  double ix = 0;                         // horizontal inset, percent
  double dx = 0;                         // drift over one period, percent of the box width
  double dy = 0;                         // drift over one period, percent of the box height
  double p = 0;                          // drift period, seconds
};

/// The layers, or the reason there are none.
struct StarLayersResult {
  std::vector<StarLayer> layers;
  std::string error;  // empty when the layers were read
};

/// Reads the three star layers out of a sky stylesheet. Never throws; a
/// malformed sheet gives the error that stops the agent's start.
StarLayersResult parse_star_layers(std::string_view css);

/// STAR_LAYERS: sky_css() parsed once, on first use. Thread-safe.
const StarLayersResult& star_layers();

/// The agent's entry calls this before any cover can be raised: the failure
/// text that must stop the start, or nullopt when the sky's data are sound.
std::optional<std::string> check_sky_data();

/// SKY_STARS_JSON: the layers as compact JSON ({"s","t","iy","ix","dx","dy","p"}).
std::string sky_stars_json(const std::vector<StarLayer>& layers);

/// SKY_JS: the sky's scripts (star field, figures in view, the eye) with
/// SKY_STARS_JSON as the star field's data. Built once; run by every cover page.
const std::string& sky_js();

}  // namespace orbitkeeper
