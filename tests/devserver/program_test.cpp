// The program itself: started with --port 0, it says which port it bound, and
// that port answers. Scripts and the desktop tests start it this way.

#include <string>

#include "tests/devserver/devserver_process.h"

namespace orbitkeeper::devserver::testing {
namespace {

TEST(DevServerProgram, PortZeroPrintsTheBoundPortAndServesOnIt) {
  DevServerProcess service({"--port", "0", "--demo-password", "prog-pw"});
  ASSERT_GT(service.port(), 0) << service.output();
  httplib::Client client("127.0.0.1", service.port());
  auto health = client.Get("/health");
  ASSERT_TRUE(health);
  EXPECT_EQ(health->status, 200);
  auto login = client.Post("/auth/login", R"({"email": "demo@orbitkeeper.test", "password": "prog-pw"})",
                           "application/json");
  ASSERT_TRUE(login);
  EXPECT_EQ(login->status, 200);
  EXPECT_NE(service.output().find("Dashboard: http://127.0.0.1:" + std::to_string(service.port()) + "/app"),
            std::string::npos)
      << service.output();
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
