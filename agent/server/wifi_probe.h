#pragma once
// Reads the name of the Wi-Fi network the machine is on.

#include <memory>
#include <optional>
#include <string>

namespace orbitkeeper {

class WifiProbe {
 public:
  virtual ~WifiProbe() = default;
  /// The connected Wi-Fi network's name, or nullopt when not on Wi-Fi or when it
  /// cannot be read (tool missing, time-out). Blocks up to a few seconds; scan-loop thread.
  virtual std::optional<std::string> current_ssid() = 0;
};

/// The probe of this operating system.
std::shared_ptr<WifiProbe> make_wifi_probe();

}  // namespace orbitkeeper
