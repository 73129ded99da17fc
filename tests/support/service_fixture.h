#pragma once
// What the service client's tests and the Monitor's tests share: a state
// folder of the test's own with a logged-in session, a scripted loopback
// service, the captured log, and fakes of the clock, the position and the
// Wi-Fi probe.

#include <filesystem>
#include <memory>

#include "common/paths.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_location.h"
#include "tests/fakes/fake_wifi.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_service.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper::testing {

class ServiceFixture : public TempStateTest {
 protected:
  void SetUp() override {
    TempStateTest::SetUp();
    ensure_state_dir();
    log_in();
  }

  void log_in() { write_text_file(session_path(), R"({"token": "tok-1", "email": "a@b.c"})"); }
  void log_out() {
    std::error_code ec;
    std::filesystem::remove(session_path(), ec);
  }

  ScriptedService service;
  LogCapture logs;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeLocation> location = std::make_shared<FakeLocation>();
  std::shared_ptr<FakeWifi> wifi = std::make_shared<FakeWifi>();
};

}  // namespace orbitkeeper::testing
