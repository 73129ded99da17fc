#pragma once
// Account settings, as the scenario interface and the seed write them and every
// heartbeat carries them. They are checked when written, so a stored setting
// can never break a later reply.

#include "common/json.h"

namespace orbitkeeper::devserver {

/// Checks and completes a settings map; ApiError 400 naming what is wrong. Known keys:
/// everyUseMission (bool), everyUseMissionActivation (activation map),
/// sessionMissionMinutes (1 to 1440), warningZones ({enabled, zones: [...]}).
Json validate_settings(const Json& input);

}  // namespace orbitkeeper::devserver
