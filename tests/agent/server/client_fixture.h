#pragma once
// A logged-in ServerClient talking to a scripted loopback service, with its
// state folder, log, clock and position all the test's own.

#include <memory>

#include "agent/server/server_client.h"
#include "common/paths.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_location.h"
#include "tests/fakes/fake_wifi.h"
#include "tests/support/log_capture.h"
#include "tests/support/scripted_service.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper::testing {

class ClientTest : public TempStateTest {
 protected:
  void SetUp() override {
    TempStateTest::SetUp();
    ensure_state_dir();
    write_text_file(session_path(), R"({"token": "tok-1", "email": "a@b.c"})");
    client = make_client(service.base_url());
  }
  void TearDown() override {
    client.reset();
    TempStateTest::TearDown();
  }

  std::unique_ptr<ServerClient> make_client(const std::string& url, Settings cfg = default_settings()) {
    cfg["server_url"] = url;
    return std::make_unique<ServerClient>(cfg, ServerClientPorts{logs.writer(), clock, location, wifi});
  }
  /// A client whose service refuses every connection.
  std::unique_ptr<ServerClient> unreachable_client() { return make_client("http://127.0.0.1:1"); }

  RecordedRequest last(const std::string& path) {
    auto all = service.requests(path);
    return all.empty() ? RecordedRequest{} : all.back();
  }

  ScriptedService service;
  LogCapture logs;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::shared_ptr<FakeLocation> location = std::make_shared<FakeLocation>();
  std::shared_ptr<FakeWifi> wifi = std::make_shared<FakeWifi>();
  std::unique_ptr<ServerClient> client;
};

}  // namespace orbitkeeper::testing
