#pragma once
// Two displays side by side, of different sizes and names: the layout the
// cover tests put their windows on.

#include "agent/covers/web_view_host.h"

namespace orbitkeeper::testing {

inline const DisplayInfo LEFT{0, 0, 1920, 1080, 1.0, "DP-1"};
inline const DisplayInfo RIGHT{1920, 0, 1280, 1024, 1.0, "HDMI-1"};

}  // namespace orbitkeeper::testing
