#include "common/config.h"

#include <gtest/gtest.h>

#include "common/paths.h"
#include "common/service_address.h"
#include "tests/support/loopback_server.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

class ConfigTest : public testing::TempStateTest {
 protected:
  void write_config(const std::string& text) {
    ensure_state_dir();
    write_text_file(config_path(), text);
  }
  std::vector<std::string> lines;
  LogFn collect = [this](const std::string& line) { lines.push_back(line); };
};

TEST_F(ConfigTest, LayersConfigFileOverDefaults) {
  write_config(R"({"scan_interval": 5, "custom": "kept"})");
  Settings cfg = load_config(false, collect);
  EXPECT_EQ(cfg["scan_interval"], 5);
  EXPECT_EQ(cfg["cooldown_seconds"], 60);
  EXPECT_EQ(cfg["custom"], "kept");
  EXPECT_EQ(cfg["server_url"], PRODUCTION_SERVER_URL);
  EXPECT_TRUE(lines.empty());
}

TEST_F(ConfigTest, UnreadableConfigFallsBackWithOneLine) {
  for (const char* text : {"{broken", "[1, 2]"}) {
    lines.clear();
    write_config(text);
    Settings cfg = load_config(false, collect);
    EXPECT_EQ(cfg, default_settings());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind(config_path().string() + " unreadable (", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("); using defaults"), std::string::npos);
  }
}

TEST_F(ConfigTest, DevFlagPointsAtDevelopmentService) {
  write_config(R"({"server_url": "https://elsewhere.example"})");
  EXPECT_EQ(load_config(true)["server_url"], DEV_SERVER_URL);
  // A development run on a managed machine keeps the configured address.
  fs::create_directories(system_state());
  write_text_file(managed_marker_path(), "OrbitkeeperWatchdog\n");
  EXPECT_EQ(load_config(false, collect)["server_url"], "https://elsewhere.example");
  EXPECT_TRUE(lines.empty());
}

TEST(ConfigFlags, DevRequestedAndDevMode) {
  EXPECT_TRUE(dev_requested({"a", "--dev"}));
  EXPECT_FALSE(dev_requested({"--dev=1", "-dev"}));

  struct Case {
    const char* url;
    bool local;
  } hosts[] = {{"http://127.0.0.1:4280", true},  {"http://LOCALHOST/x", true},
               {"http://[::1]:80/", true},       {"http://0.0.0.0", true},
               {"https://api.example.com", false}, {"not a url", false},
               {"http://user@localhost:1/", true}, {"http://localhost.evil.com/", false}};
  for (const auto& c : hosts) EXPECT_EQ(is_local_server(c.url), c.local) << c.url;

  Settings cfg = default_settings();
  cfg["server_url"] = "http://127.0.0.1:4280";
  EXPECT_TRUE(resolve_dev_mode(cfg));
  cfg["dev_mode"] = false;
  EXPECT_FALSE(resolve_dev_mode(cfg));
  cfg["dev_mode"] = "false";  // not a boolean: ignored
  EXPECT_TRUE(resolve_dev_mode(cfg));
  cfg["server_url"] = "https://api.example.com";
  cfg["dev_mode"] = true;
  EXPECT_TRUE(resolve_dev_mode(cfg));
}

TEST(CheckServerUrl, WarnsOnRedirectOnly) {
  testing::LoopbackServer loopback;
  auto& server = loopback.server;
  server.Get("/moved/health", [](const httplib::Request&, httplib::Response& res) {
    res.status = 307;
    res.set_header("Location", "https://other.example/health");
  });
  server.Get("/fine/health", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("{}", "application/json");
  });
  std::string base = loopback.start();

  std::vector<std::string> lines;
  LogFn collect = [&](const std::string& line) { lines.push_back(line); };
  EXPECT_FALSE(check_server_url(base + "/moved/", collect));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "WARNING: " + base + "/moved redirects to https://other.example/health. "
                      "Authenticated requests will lose their Authorization header and fail. "
                      "Point server_url at the host that answers directly.");
  EXPECT_TRUE(check_server_url(base + "/fine", collect));
  loopback.stop();
  // Nobody listening: passes silently.
  EXPECT_TRUE(check_server_url(base, collect, 2));
  EXPECT_EQ(lines.size(), 1u);
}

}  // namespace
}  // namespace orbitkeeper
