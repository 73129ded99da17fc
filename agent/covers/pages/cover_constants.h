#pragma once
// Constants shared by the cover page builders and the code that raises covers.

namespace orbitkeeper {

/// The placeholder the page builders are given instead of a number of seconds;
/// the agent substitutes the seconds left per window.
inline constexpr const char* OVERLAY_SECONDS_TOKEN = "__ORBITKEEPER_SECONDS_REMAINING__";

/// Where the development fast-forward pulls a running countdown in to.
inline constexpr int DEV_FAST_FORWARD_SECONDS = 3;

}  // namespace orbitkeeper
