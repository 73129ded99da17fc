#pragma once
// Emotion check-ins, the account-wide check-in slot, warning events and the
// moderator flag.

#include <httplib.h>

#include "devserver/service.h"

namespace orbitkeeper::devserver {

void register_journal_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
