/*
 * Formats metre counts and the refusal sentence built on them.
 */
#include "common/geo/fence_text.h"

#include <cmath>
#include <cstdio>

namespace orbitkeeper {

std::string whole_metres(double metres) {
  const double below = std::floor(metres);
  const double rest = metres - below;
  double rounded = rest > 0.5 ? below + 1 : below;
  if (rest == 0.5 && std::fmod(below, 2) != 0) rounded = below + 1;
  char text[512];
  std::snprintf(text, sizeof text, "%.0f", rounded);
  return text;
}

std::string too_rough_message(double accuracy_m) {
  return "This spot only places you to within " + whole_metres(accuracy_m) +
         "m, which is too rough to make a rule out of.";
}

}  // namespace orbitkeeper
