#pragma once
// Blocked-domain visits reported by the agent.

#include <httplib.h>

#include "devserver/service.h"

namespace orbitkeeper::devserver {

void register_domain_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
