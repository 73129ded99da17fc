#pragma once
// Keeps a cover that paints on the CPU within its CPU budget by setting how
// often the sky is placed. Closed-loop: each period it compares the CPU the
// cover used with its budget and moves the placement rate toward the rate
// that fits, so it holds on slow and fast machines and with any number of
// displays without a model of what one frame costs.

#include <vector>

#include "agent/covers/web_view_host.h"

namespace orbitkeeper {

/// The sky's placement interval bounds: 30 placements a second at most (the
/// page's own rate), 2 at least.
inline constexpr double SKY_FASTEST_INTERVAL_MS = 1000.0 / 30;
inline constexpr double SKY_SLOWEST_INTERVAL_MS = 500.0;

/// A cover may use this share of one core per 1920x1080 worth of display.
inline constexpr double COVER_CORES_PER_DISPLAY = 0.25;
inline constexpr double REFERENCE_DISPLAY_PIXELS = 1920.0 * 1080.0;

/// How many 1920x1080 displays the covered displays are worth, by their
/// pixels (logical size times scale, squared). A window without a display of
/// its own (placed wherever the host puts it) counts as one.
double display_equivalents(const std::vector<std::optional<DisplayInfo>>& displays);

/// The budget of a cover over those displays, in cores.
double cover_cpu_budget(const std::vector<std::optional<DisplayInfo>>& displays);

class SkyGovernor {
 public:
  /// The interval the page should keep between placements now.
  double interval_ms() const { return interval_ms_; }

  /// One period measured: the cover used used_cores (CPU seconds per second)
  /// against a budget of budget_cores. Answers the new interval.
  double adjust(double used_cores, double budget_cores);

 private:
  double interval_ms_ = SKY_FASTEST_INTERVAL_MS;
};

}  // namespace orbitkeeper
