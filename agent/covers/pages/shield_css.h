#pragma once
// The look every full-screen cover wears: the faces, design tokens, base page
// rules, the frosted panel with its glint ring, and the sky's stylesheet.

#include <string>

namespace orbitkeeper {

/// The cover stylesheet, first in every cover page's style element: the
/// faces' @font-face rules, the tokens, the base rules, the frosted panel (kp-card, kp-card--g2
/// to --g4), SKY_CSS and the two figure moves for covers. Built during static
/// initialisation from constant parts; read it from functions, not from other
/// globals' initialisers.
extern const std::string SHIELD_CSS;

}  // namespace orbitkeeper
