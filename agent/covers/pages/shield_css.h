#pragma once
// The look every full-screen cover wears: the faces, design tokens, base page
// rules, the frosted panel with its glint ring, and the sky's stylesheet.

#include <string>

namespace orbitkeeper {

/// The cover stylesheet, first in every cover page's style element: the
/// faces' @font-face rules, page_base.css (the tokens and base rules),
/// shield.css (the frosted panel kp-card, kp-card--g2 to --g4, glass and
/// glow), sky.css and the two figure moves for covers. Built on the first
/// call; thread-safe.
const std::string& shield_css();

}  // namespace orbitkeeper
