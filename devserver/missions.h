#pragma once
// Missions: declared intentions with a duration, timed on the service's clock.
// A running mission also collects strays: scans that do not look like the
// mission. The stand-in cannot understand a screen, so a scan strays when none
// of the description's longer words appears in its text, app, title or site.

#include <httplib.h>

#include <optional>
#include <string>

#include "common/json.h"
#include "devserver/service.h"

namespace orbitkeeper::devserver {

/// The running mission as replies carry it, or null. Ends an overdue mission first.
Json running_mission(Service& svc, const Account& account);
/// The offer to continue the session mission that ran out in the last half hour, or null.
Json resumable_mission(Service& svc, const Account& account);
/// Ends the running mission (if any) with a reason; true when one ended.
bool end_running_mission(Service& svc, const Account& account, const std::string& reason);
/// Judges a scan against the running mission, a session one or one declared
/// from the tray; counts a stray. Returns the mission map with `strayed`, or
/// null when no mission runs.
Json judge_against_mission(Service& svc, const Account& account, const std::string& seen);

void register_mission_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
