#include "agent/covers/sky_governor.h"

#include <algorithm>
#include <cmath>

namespace orbitkeeper {

namespace {

// The rate aims a little under the budget, so that the noise of one reading
// does not carry the cover over it.
constexpr double AIM = 0.9;
// Each period moves the rate by the square root of the ratio it would take
// to meet the aim at once, and by at most a factor of two either way. Part of
// a cover's cost does not scale with the rate (the figures' twinkles, the
// countdown), so a full step would overshoot; half a step in the logarithm
// approaches the budget from one side without swinging between the bounds,
// and the cap keeps one odd reading (a page loading) from throwing it far.
constexpr double DAMPING = 0.5;
constexpr double MAX_STEP = 2.0;

}  // namespace

double display_equivalents(const std::vector<std::optional<DisplayInfo>>& displays) {
  double equivalents = 0;
  for (const std::optional<DisplayInfo>& display : displays) {
    if (!display || display->width <= 0 || display->height <= 0) {
      equivalents += 1;
      continue;
    }
    const double scale = display->scale > 0 ? display->scale : 1.0;
    equivalents += display->width * scale * display->height * scale / REFERENCE_DISPLAY_PIXELS;
  }
  return equivalents;
}

double cover_cpu_budget(const std::vector<std::optional<DisplayInfo>>& displays) {
  return COVER_CORES_PER_DISPLAY * display_equivalents(displays);
}

double SkyGovernor::adjust(double used_cores, double budget_cores) {
  if (!(budget_cores > 0) || !(used_cores >= 0)) return interval_ms_;
  const double wanted = used_cores > 0 ? std::pow(AIM * budget_cores / used_cores, DAMPING) : MAX_STEP;
  const double step = std::clamp(wanted, 1 / MAX_STEP, MAX_STEP);
  // A faster rate is a shorter interval.
  interval_ms_ = std::clamp(interval_ms_ / step, SKY_FASTEST_INTERVAL_MS, SKY_SLOWEST_INTERVAL_MS);
  return interval_ms_;
}

}  // namespace orbitkeeper
