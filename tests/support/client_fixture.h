#pragma once
// A logged-in ServerClient talking to a scripted loopback service, with its
// state folder, log, clock and position all the test's own.

#include <memory>

#include "agent/sensing/screen_text.h"
#include "agent/service/server_client.h"
#include "tests/support/service_fixture.h"

namespace orbitkeeper::testing {

class ClientTest : public ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    client = make_client(service.base_url());
  }
  void TearDown() override {
    client.reset();
    ServiceFixture::TearDown();
  }

  std::unique_ptr<ServerClient> make_client(const std::string& url, Settings cfg = default_settings()) {
    cfg["server_url"] = url;
    return std::make_unique<ServerClient>(cfg, ServerClientPorts{logs.writer(), clock, location, wifi,
                                                                 compact_screen_text_leaving});
  }
  /// A client whose service refuses every connection.
  std::unique_ptr<ServerClient> unreachable_client() { return make_client("http://127.0.0.1:1"); }

  RecordedRequest last(const std::string& path) {
    auto all = service.requests(path);
    return all.empty() ? RecordedRequest{} : all.back();
  }

  std::unique_ptr<ServerClient> client;
};

}  // namespace orbitkeeper::testing
