#pragma once

#include "agent/service/wifi_probe.h"

namespace orbitkeeper::testing {

class FakeWifi final : public WifiProbe {
 public:
  WifiReading current_ssid() override {
    return readable ? WifiReading::network(ssid) : WifiReading::unknown();
  }
  bool watch_changes(std::function<void()> on_change) override {
    changed = std::move(on_change);
    return signals;
  }
  std::optional<std::string> ssid;
  bool signals = false;           ///< whether this probe says it reports changes
  std::function<void()> changed;  ///< what watch_changes was given
  bool readable = true;  ///< false: the tool fails or times out
};

}  // namespace orbitkeeper::testing
