#include "agent/covers/pages/shield_css.h"

#include <string_view>

#include "agent/covers/pages/font_faces.h"
#include "agent/covers/pages/sky.h"

namespace orbitkeeper {

namespace {

// The faces are the program's own files (font_faces_css), so nothing here
// waits on the network. Should a file be missing the stacks below take over,
// and no layout depends on either face's metrics (sizes are in vw and vh,
// widths in ch only cap line length).
constexpr std::string_view BASE_CSS = R"css(:root {
  --bg-0: #000000;
  --bg-1: #0b0b0b;
  --bg-2: #131313;
  --blue: #9db8ff;
  --blue-bright: #b6c9ff;
  --blue-deep: #6f8ee0;
  --ink: #f2f2f2;
  --muted: rgba(242, 242, 242, .74);
  --muted-dim: rgba(242, 242, 242, .55);
  --card: rgba(200, 220, 255, 0.10);
  --card-border: rgba(200, 220, 255, 0.18);
  --danger: #f87171;
  --warn: #fbbf24;
  --good: #34d399;
  --shadow: 0 20px 60px -20px rgba(0, 0, 0, 0.8);
  --radius: 14px;
  --serif: "Playfair Display", "Iowan Old Style", "Times New Roman", serif;
  --sans: "Inter", -apple-system, BlinkMacSystemFont, "Segoe UI", Roboto, Helvetica, Arial, sans-serif;
  --glint-1: conic-gradient(transparent 84deg, rgba(130, 230, 255, .45) 90deg, transparent 96deg,
    transparent 318deg, rgba(255, 140, 130, .50) 328deg, rgba(255, 215, 150, .40) 336deg, transparent 344deg);
  --glint-2: conic-gradient(transparent 55deg, rgba(120, 235, 210, .42) 67deg, transparent 80deg,
    transparent 262deg, rgba(255, 205, 130, .45) 272deg, transparent 282deg);
  --glint-3: conic-gradient(transparent 100deg, rgba(130, 230, 255, .42) 106deg, transparent 112deg,
    transparent 168deg, rgba(255, 215, 140, .42) 182deg, transparent 196deg,
    transparent 300deg, rgba(255, 150, 190, .42) 313deg, transparent 326deg);
  --glint-4: conic-gradient(from 340deg, transparent 8deg, rgba(255, 150, 220, .45) 21deg, transparent 34deg,
    transparent 225deg, rgba(130, 230, 255, .42) 238deg, transparent 252deg);
}
html, body {
  margin: 0;
  height: 100%;
  overflow: hidden;
}
body {
  font-family: var(--sans);
  -webkit-font-smoothing: antialiased;
  -moz-osx-font-smoothing: grayscale;
  user-select: none;
  -webkit-user-select: none;
  -webkit-touch-callout: none;
  cursor: default;
  background: #000;
  color: var(--ink);
  display: flex;
  align-items: center;
  justify-content: center;
}
body > * {
  position: relative;
  z-index: 1;
}
/* Glass: a tint (--kp-glass) over the field behind it, blurred by
   --kp-glass-blur. The tint is a registered colour, so a change of it (a
   hover) eases like any background. */
@property --kp-glass {
  syntax: "<color>";
  inherits: false;
  initial-value: transparent;
}
.kp-card, .kp-glass {
  background: var(--kp-glass);
  -webkit-backdrop-filter: blur(var(--kp-glass-blur));
  backdrop-filter: blur(var(--kp-glass-blur));
}
/* Where no blur is painted (kp-no-backdrop), glass shows what a blur leaves
   of this sky: its tint over the sky's light on black. Stars and figure lines
   are too fine to outlast a blur and are left out, so none crosses a panel's
   text. */
.kp-no-backdrop :is(.kp-card, .kp-glass) {
  background: linear-gradient(var(--kp-glass), var(--kp-glass)),
    var(--kp-light, none) fixed 0 0 / 100% 100% no-repeat, #000;
  -webkit-backdrop-filter: none;
  backdrop-filter: none;
}
/* Glass on glass lies over the outer panel's even fill, which a blur leaves
   as it is. */
.kp-no-backdrop :is(.kp-card, .kp-glass) :is(.kp-card, .kp-glass) {
  background: var(--kp-glass);
}
.kp-card {
  --glint: var(--glint-1);
  --kp-glass: var(--card);
  --kp-glass-blur: 6px;
  position: relative;
  border: 1px solid var(--card-border);
  border-radius: var(--radius);
  box-shadow: var(--shadow);
}
.kp-card::before {
  content: "";
  position: absolute;
  inset: -1px;
  padding: 1px;
  border-radius: calc(var(--radius) + 1px);
  background: var(--glint);
  pointer-events: none;
  -webkit-mask: linear-gradient(#000 0 0) content-box, linear-gradient(#000 0 0);
  -webkit-mask-composite: xor;
  mask: linear-gradient(#000 0 0) content-box exclude, linear-gradient(#000 0 0);
}
/* A text glow that the sky script draws once per text and size from the
   element's text-shadow (glows), behind its text. */
.kp-glow::before {
  content: "";
  position: absolute;
  z-index: -1;
  inset: calc(-1 * var(--kp-glow-margin, 0px));
  background: var(--kp-glow, none) 0 0 / 100% 100% no-repeat;
  pointer-events: none;
}
.kp-card--g2 { --glint: var(--glint-2); }
.kp-card--g3 { --glint: var(--glint-3); }
.kp-card--g4 { --glint: var(--glint-4); }
)css";

// The generated sky puts Cassiopeia and Leo mid-screen; on a cover they move to
// the free corners so that no figure sits behind the cover's content.
constexpr std::string_view COVER_FIGURE_MOVES = R"css(
.kp-const--cas { left: 2%; top: 84%; }
.kp-const--leo { left: auto; top: auto; right: 2%; bottom: 3%; }
)css";

}  // namespace

const std::string SHIELD_CSS =
    font_faces_css() + std::string(BASE_CSS) + std::string(SKY_CSS) + std::string(COVER_FIGURE_MOVES);

}  // namespace orbitkeeper
