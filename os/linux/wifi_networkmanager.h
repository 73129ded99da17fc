#pragma once
// The Wi-Fi network's name from NetworkManager's D-Bus interface.

#include <memory>

#include "agent/service/wifi_probe.h"

namespace orbitkeeper {

/// A probe that keeps the connected network's name from NetworkManager on
/// the system bus (the activated Wi-Fi connection's access point and its
/// Ssid), refreshed by NetworkManager's change signals on the thread
/// "wifi-watch", so a reading asks nobody. nullptr when NetworkManager is
/// not on the system bus. make_wifi_probe() answers this one when it can, and
/// the nmcli probe otherwise.
std::shared_ptr<WifiProbe> make_networkmanager_wifi_probe();

/// NetworkManager's probe when the system bus has it, else nmcli's.
std::shared_ptr<WifiProbe> make_wifi_probe();

}  // namespace orbitkeeper
