// The program itself: started with --port 0, it says which port it bound, and
// that port answers. Scripts and the desktop tests start it this way, with
// --scenario for the scenario interface, which is not there without it.

#include <string>

#include "tests/devserver/devserver_process.h"

namespace orbitkeeper::devserver::testing {
namespace {

// Starts the dev server as a separate process through DevServerProcess and talks to it with an
// httplib client on 127.0.0.1. With --port 0, the process must print a positive bound port, answer
// /health, accept the demo login with the password from --demo-password, and print a dashboard
// address with that port. The second test runs the process twice, without and then with
// --scenario. It checks that every scenario route is 404 without the flag, so the demo account's
// password can be replaced only when the flag is given.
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
  // The dashboard line must carry the port actually bound, not the 0 that was asked for.
  EXPECT_NE(service.output().find("Dashboard: http://127.0.0.1:" + std::to_string(service.port()) + "/app"),
            std::string::npos)
      << service.output();
}

TEST(DevServerProgram, TheScenarioInterfaceIsThereOnlyWhenAskedFor) {
  struct Request {
    const char* method;
    const char* path;
  } requests[] = {
      {"POST", "/__scenario/accounts"}, {"POST", "/__scenario/rules"},
      {"POST", "/__scenario/faults"},   {"GET", "/__scenario/requests"},
      {"DELETE", "/__scenario/faults"}, {"GET", "/__scenario/clock"},
  };
  // The request that would take the demo account over.
  const std::string takeover = R"({"email": "demo@orbitkeeper.test", "password": "taken-over"})";
  // Each pass starts a fresh process, so nothing from the first pass reaches the second.
  for (bool asked : {false, true}) {
    std::vector<std::string> args{"--port", "0", "--demo-password", "prog-pw"};
    if (asked) args.push_back("--scenario");
    DevServerProcess service(args);
    ASSERT_GT(service.port(), 0) << service.output();
    httplib::Client client("127.0.0.1", service.port());
    if (!asked) {
      for (const auto& r : requests) {
        const std::string method = r.method;
        // Picks the call by method. POSTs send an empty JSON object, so a 404 comes from the route
        // being absent rather than from a bad body.
        auto reply = method == "GET"      ? client.Get(r.path)
                     : method == "DELETE" ? client.Delete(r.path)
                                          : client.Post(r.path, "{}", "application/json");
        ASSERT_TRUE(reply) << r.method << " " << r.path;
        EXPECT_EQ(reply->status, 404) << r.method << " " << r.path;
      }
    }
    // Resets the demo account to a new password. This gives 200 with the flag and 404 without it.
    auto reset = client.Post("/__scenario/accounts", takeover, "application/json");
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->status, asked ? 200 : 404) << reset->body;
    auto login = client.Post("/auth/login", takeover, "application/json");
    ASSERT_TRUE(login);
    // Without the flag the takeover did not happen, so the demo password is still prog-pw and the
    // new one gets 401.
    EXPECT_EQ(login->status, asked ? 200 : 401) << (asked ? "with" : "without") << " --scenario";
  }
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
