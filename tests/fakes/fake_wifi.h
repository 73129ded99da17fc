#pragma once

#include "agent/server/wifi_probe.h"

namespace orbitkeeper::testing {

class FakeWifi final : public WifiProbe {
 public:
  std::optional<std::string> current_ssid() override { return ssid; }
  std::optional<std::string> ssid;
};

}  // namespace orbitkeeper::testing
