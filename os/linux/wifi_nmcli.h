#pragma once
// The Wi-Fi network's name from NetworkManager's command-line tool, for
// machines where NetworkManager's D-Bus interface cannot be reached.

#include <memory>

#include "agent/service/wifi_probe.h"

namespace orbitkeeper {

/// Runs nmcli at each reading; it cannot watch for changes.
std::shared_ptr<WifiProbe> make_nmcli_wifi_probe();

}  // namespace orbitkeeper
