#pragma once
// The scenario interface under /__scenario/: what tests and demos use to set
// the stage and to script the service's next answers. Documented in README.md.

#include <httplib.h>

#include "devserver/service.h"

namespace orbitkeeper::devserver {

inline constexpr const char* SCENARIO_PREFIX = "/__scenario/";

void register_scenario_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
