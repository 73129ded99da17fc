#pragma once
// Starts the development service in-process on a free loopback port with the
// shipped seed and the scenario interface, and offers short request helpers. Each scenario makes
// its own account with exactly the rules it needs, so the seed's rules (and the time of day) never
// decide a result.

#include <gtest/gtest.h>
#include <httplib.h>

#include <memory>
#include <string>

#include "common/json.h"
#include "devserver/server.h"

namespace orbitkeeper::devserver::testing {

inline const std::string DEMO_EMAIL = "demo@orbitkeeper.test";
inline const std::string DEMO_PASSWORD = "test-demo-pw";

struct Reply {
  int status = 0;
  Json body;
};

class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override { start_server(""); }

  void start_server(const std::string& db_path) {
    client_.reset();
    server_.reset();
    Options options;
    options.port = 0;
    options.db_path = db_path;
    options.seed_path = ORBITKEEPER_DEVSERVER_SEED;
    options.demo_password = DEMO_PASSWORD;
    options.scenario = true;
    server_ = std::make_unique<DevServer>(options);
    int port = server_->start();
    client_ = std::make_unique<httplib::Client>("127.0.0.1", port);
    client_->set_read_timeout(10, 0);
  }

  Reply send(const std::string& method, const std::string& path, const std::string& body,
             const std::string& token = "", const std::string& device = "") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("Authorization", "Bearer " + token);
    if (!device.empty()) headers.emplace("X-Device-Id", device);
    auto perform = [&]() -> httplib::Result {
      if (method == "GET") return client_->Get(path, headers);
      if (method == "PATCH") return client_->Patch(path, headers, body, "application/json");
      if (method == "DELETE") return client_->Delete(path, headers, body, "application/json");
      return client_->Post(path, headers, body, "application/json");
    };
    httplib::Result r = perform();
    if (!r) {
      ADD_FAILURE() << method << " " << path << " got no answer";
      return {};
    }
    Reply reply{r->status, nullptr};
    if (auto parsed = parse_json(r->body)) reply.body = *parsed;
    else reply.body = r->body;
    return reply;
  }
  Reply post(const std::string& path, const Json& body, const std::string& token = "",
             const std::string& device = "") {
    return send("POST", path, body.dump(), token, device);
  }
  Reply get(const std::string& path, const std::string& token = "", const std::string& device = "") {
    return send("GET", path, "", token, device);
  }

  /// Creates (or updates) an account through the scenario interface.
  void make_account(const std::string& email, const Json& extra = Json::object()) {
    Json body = extra;
    body["email"] = email;
    body["password"] = "pw-" + email;
    auto r = post("/__scenario/accounts", body);
    ASSERT_EQ(r.status, 200) << r.body.dump();
  }
  std::string login(const std::string& email, const std::string& password) {
    auto r = post("/auth/login", {{"email", email}, {"password", password}});
    EXPECT_EQ(r.status, 200) << r.body.dump();
    return r.body.value("token", "");
  }
  /// A new account with the rules and meter given, logged in, with device "pc-1" claimed.
  // The rules come as a vector: a braced single rule would otherwise become the rule itself.
  std::string account_with_device(const std::string& email, const std::vector<Json>& rules,
                                  const Json& meter = Json::object()) {
    Json extra = {{"rules", Json(rules)}};
    if (!meter.empty()) extra["meter"] = meter;
    make_account(email, extra);
    std::string token = login(email, "pw-" + email);
    auto claim = post("/devices/claim", {{"deviceId", "pc-1"}, {"name", "Desk"}, {"os", "Linux"}}, token);
    EXPECT_EQ(claim.status, 200) << claim.body.dump();
    return token;
  }
  Json heartbeat(const std::string& token, const Json& extra = Json::object(), int want = 200) {
    Json body = {{"deviceId", "pc-1"}, {"os", "Linux"}, {"ssid", nullptr},
                 {"tzOffsetMinutes", 0}, {"wantsNotices", true}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    auto r = post("/devices/heartbeat", body, token, "pc-1");
    EXPECT_EQ(r.status, want) << r.body.dump();
    return r.body;
  }
  Reply triage(const std::string& token, const std::string& text, const Json& keyword = nullptr,
               const std::string& app = "editor", const std::string& site = "") {
    return post("/classify",
                {{"kind", "text"}, {"text", text}, {"app", app}, {"windowTitle", "t"},
                 {"site", site}, {"keyword", keyword}, {"rule", nullptr}, {"keywordContext", nullptr}},
                token, "pc-1");
  }
  void advance(double seconds) {
    ASSERT_EQ(post("/__scenario/clock/advance", {{"seconds", seconds}}).status, 200);
  }

  std::unique_ptr<DevServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

}  // namespace orbitkeeper::devserver::testing
