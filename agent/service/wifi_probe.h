#pragma once
// Reads the name of the Wi-Fi network the machine is on.

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orbitkeeper {

/// One reading of the Wi-Fi network. "Not on Wi-Fi" is a reading; a tool that
/// is missing, fails or times out gives none, which says nothing about the network.
struct WifiReading {
  bool known = false;               ///< false: the network could not be read
  std::optional<std::string> ssid;  ///< when known: the network's name, nullopt when not on Wi-Fi

  static WifiReading unknown() { return {}; }
  static WifiReading network(std::optional<std::string> ssid) { return {true, std::move(ssid)}; }
  bool operator==(const WifiReading&) const = default;
};

class WifiProbe {
 public:
  virtual ~WifiProbe() = default;
  /// The connected Wi-Fi network's name, nullopt when not on Wi-Fi, or unknown
  /// when it cannot be read. Blocks up to a few seconds; scan-loop thread.
  virtual WifiReading current_ssid() = 0;
  /// Calls on_change, on the probe's own thread, each time the connected
  /// network may have changed. False when this probe cannot tell (it only
  /// reads when asked); then on_change is never called. Call once, before
  /// current_ssid is first asked.
  virtual bool watch_changes(std::function<void()> on_change) = 0;
};

}  // namespace orbitkeeper
