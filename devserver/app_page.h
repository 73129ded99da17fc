#pragma once
// GET /app: the plain dashboard page the client's links open.

#include <httplib.h>

#include "devserver/service.h"

namespace orbitkeeper::devserver {

void register_app_page(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
