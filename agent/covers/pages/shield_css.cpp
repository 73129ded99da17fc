/*
 * Joins the cover stylesheets into one string, built once and returned by reference.
 */
#include "agent/covers/pages/shield_css.h"

#include "agent/covers/pages/assets/cover_figure_moves.css.h"
#include "agent/covers/pages/assets/page_base.css.h"
#include "agent/covers/pages/assets/shield.css.h"
#include "agent/covers/pages/font_faces.h"
#include "agent/covers/pages/sky.h"

namespace orbitkeeper {

const std::string& shield_css() {
  // The order matters: later sheets override earlier rules of equal specificity. The
  // function-local static is initialized once, and concurrent first calls wait for it.
  static const std::string css = font_faces_css() + std::string(PAGE_BASE_CSS) + std::string(SHIELD_CSS) +
                                 std::string(sky_css()) + std::string(COVER_FIGURE_MOVES_CSS);
  return css;
}

}  // namespace orbitkeeper
