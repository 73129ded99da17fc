#pragma once
// The Monitor a fuzz target feeds: one per process, over fakes, pointed at a
// closed local port so nothing it might send reaches a service. No web-view
// host, so no cover is ever up and every cover operation meets its own guard.

#include <memory>

#include "agent/monitor/monitor.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_location.h"
#include "tests/fakes/fake_wifi.h"

namespace orbitkeeper::fuzzing {

/// The process's Monitor; dev_mode is read on the first call only.
inline Monitor& fuzz_monitor(bool dev_mode = false) {
  static Monitor* instance = [dev_mode] {
    Settings cfg = default_settings();
    cfg["server_url"] = "http://127.0.0.1:9";
    cfg["dev_mode"] = dev_mode;
    MonitorPorts ports{{}, std::make_shared<testing::FakeClock>(),
                       std::make_shared<testing::FakeLocation>(),
                       std::make_shared<testing::FakeWifi>()};
    return new Monitor(cfg, std::move(ports));
  }();
  return *instance;
}

}  // namespace orbitkeeper::fuzzing
