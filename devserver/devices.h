#pragma once
// Devices: claiming under the account's device limit, heartbeats that keep
// each device's activation context, block reports and tamper reports.

#include <httplib.h>

#include <string>

#include "common/json.h"
#include "devserver/service.h"

namespace orbitkeeper::devserver {

/// 409 unless the device is claimed on the account; a removed device's 409 carries
/// `deregistered` true so its agent signs out.
void require_claimed_device(Service& svc, const Account& account, const std::string& device_id);
/// The account's devices as the claim refusal and the app page list them (removed ones left out).
Json device_list(Service& svc, const Account& account);

void register_device_routes(httplib::Server& server, Service& svc);

}  // namespace orbitkeeper::devserver
