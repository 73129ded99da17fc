#pragma once
// Account settings, as the scenario interface and the seed write them and every
// heartbeat carries them. They are checked when written, so a stored setting
// can never break a later reply.

#include "common/json.h"
#include "devserver/db.h"

namespace orbitkeeper::devserver {

/// Checks and completes a settings map; ApiError 400 naming what is wrong. Known keys:
/// everyUseMission (bool), everyUseMissionActivation (activation map),
/// sessionMissionMinutes (1 to 1440), warningZones ({enabled, zones: [...]}).
Json validate_settings(const Json& input);

/// Builds before this one read every account's settings through
/// validate_settings, so a database they wrote may hold settings never
/// checked at their write. Checks those once, as the database opens: each is
/// stored in its completed form, or as no settings when it no longer passes
/// (which is how those builds read it). A database that was checked is
/// marked, and not checked again.
void check_settings_of_older_database(Db& db);

}  // namespace orbitkeeper::devserver
