#pragma once

#include "agent/server/wifi_probe.h"

namespace orbitkeeper::testing {

class FakeWifi final : public WifiProbe {
 public:
  WifiReading current_ssid() override {
    return readable ? WifiReading::network(ssid) : WifiReading::unknown();
  }
  std::optional<std::string> ssid;
  bool readable = true;  ///< false: the tool fails or times out
};

}  // namespace orbitkeeper::testing
