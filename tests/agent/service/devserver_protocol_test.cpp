// The client's requests against the development service, over real HTTP: the
// service decides what it decides, and the client must read it right.

#include <cstdlib>
#include <filesystem>
#include <random>

#include "agent/sensing/screen_text.h"
#include "agent/service/server_client.h"
#include "common/paths.h"
#include "tests/devserver/devserver_fixture.h"
#include "tests/fakes/fake_clock.h"
#include "tests/fakes/fake_location.h"
#include "tests/fakes/fake_wifi.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

const std::string EMAIL = "protocol@orbitkeeper.test";

Json vision_rule(const std::string& name, const std::string& keyword) {
  return {{"name", name},          {"enabled", true},   {"keywords", {keyword}},
          {"onHit", "vision"},     {"visualVerdict", "AI_DETECT"},
          {"activity", "gambling"}, {"blockedDomains", {"casino.example"}}};
}

class DevServiceProtocolTest : public devserver::testing::DevServerTest {
 protected:
  void SetUp() override {
    DevServerTest::SetUp();
    std::random_device random;
    state_root_ = std::filesystem::temp_directory_path() /
                  ("orbitkeeper-protocol-" + std::to_string(random()) + std::to_string(random()));
    std::filesystem::create_directories(state_root_);
    setenv("LOCALAPPDATA", state_root_.c_str(), 1);
    setenv("PROGRAMDATA", state_root_.c_str(), 1);
    ensure_state_dir();

    make_account(EMAIL, {{"rules", {vision_rule("Gambling", "casino")}}});
    const std::string token = login(EMAIL, "pw-" + EMAIL);
    write_text_file(session_path(), Json({{"token", token}, {"email", EMAIL}}).dump());
    Settings cfg = default_settings();
    cfg["server_url"] = server_->base_url();
    client = std::make_unique<ServerClient>(
        cfg, ServerClientPorts{logs.writer(), std::make_shared<testing::FakeClock>(),
                               std::make_shared<testing::FakeLocation>(),
                               std::make_shared<testing::FakeWifi>(),
                               compact_screen_text_leaving});
    auto claim = post("/devices/claim",
                      {{"deviceId", client->device.device_id}, {"name", "Desk"}, {"os", "Linux"}},
                      token);
    ASSERT_EQ(claim.status, 200) << claim.body.dump();
  }
  void TearDown() override {
    client.reset();
    std::error_code ec;
    std::filesystem::remove_all(state_root_, ec);
  }

  std::filesystem::path state_root_;
  testing::LogCapture logs;
  std::unique_ptr<ServerClient> client;
};

TEST_F(DevServiceProtocolTest, TriageThenOneVisualConfirmationPerPermit) {
  ClassifyContext hit{"Firefox", "Casino night", "casino.example", "Gambling", "casino",
                      "the casino opens"};
  auto triage = client->classify_text("Tonight only\nthe casino opens at nine", hit);
  ASSERT_TRUE(triage);
  std::optional<std::string> permit = triage->vision_permit;
  ASSERT_TRUE(permit) << triage->status.value_or("no status");

  Image frame = Image::black(3840, 1080);
  const ServiceFrame sent(frame, client->cfg, 2, 45);
  auto verdict = client->classify(sent, hit, "the casino opens", permit);
  ASSERT_TRUE(verdict);
  EXPECT_EQ(verdict->status, "AI_DETECT");
  // A permit is spent by its one request.
  EXPECT_FALSE(client->classify(sent, hit, "the casino opens", permit));
  EXPECT_EQ(logs.count("classify request failed: HTTP 409"), 1);
  // A permit-carrying triage is a clearance no model made: it teaches nothing.
  EXPECT_EQ(client->line_vocab.total_hashes(), 0u);
}

TEST_F(DevServiceProtocolTest, CleanScreensTeachAndARuleChangeResets) {
  std::string screen = "Inbox\nCompose\nSettings\n";
  for (int i = 0; i < 15; ++i) {
    std::string line = "folder entry " + std::to_string(i) + " ";
    line.resize(50, '-');
    screen += line + "\n";
  }
  ClassifyContext mail{"Mail", "Inbox", ""};
  ASSERT_TRUE(client->classify_text(screen, mail));
  EXPECT_TRUE(client->line_vocab.epoch);
  EXPECT_EQ(client->line_vocab.total_hashes(), 18u);

  ASSERT_TRUE(client->classify_text(screen + "one new message", mail));
  EXPECT_EQ(logs.count("text triage: 15 known-clean lines withheld"), 1);

  auto changed = post("/__scenario/rules", {{"email", EMAIL}, {"rules", {vision_rule("Betting", "poker")}}});
  ASSERT_EQ(changed.status, 200);
  ASSERT_TRUE(client->classify_text(screen, mail));
  EXPECT_EQ(logs.count("rules changed — line vocabulary reset"), 1);
  EXPECT_EQ(client->line_vocab.epoch, changed.body["textVocabEpoch"]);
  EXPECT_EQ(client->line_vocab.total_hashes(), 0u);
}

TEST_F(DevServiceProtocolTest, ReportsMissionsAndCheckIns) {
  auto sync = client->fetch_custom_keywords();
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->keywords, std::vector<std::string>{"casino"});
  EXPECT_EQ(sync->rule_of_keyword.at("casino"), "Gambling");
  EXPECT_FALSE(client->domain_rules.empty());

  Json event = {{"eventId", "3f1c2b9e-0000-4000-8000-000000000001"},
                {"hostname", "casino.example"},
                {"observedAt", "2026-01-01T00:00:00.000000+00:00"}};
  DomainAttempt first = client->report_blocked_domain(event);
  ASSERT_EQ(first.outcome, DomainAttempt::Outcome::Taken);
  EXPECT_TRUE(first.reply->cooldown_seconds);
  DomainAttempt again = client->report_blocked_domain(event);
  ASSERT_EQ(again.outcome, DomainAttempt::Outcome::Taken);
  EXPECT_TRUE(again.reply->replay);
  event["eventId"] = "3f1c2b9e-0000-4000-8000-000000000002";
  event["hostname"] = "library.example";
  EXPECT_EQ(client->report_blocked_domain(event).outcome, DomainAttempt::Outcome::Refused);

  auto mission = client->start_session_mission("write the quarterly report");
  ASSERT_TRUE(mission);
  EXPECT_TRUE(mission->is_object());

  auto appeal = client->submit_challenge("short", "Gambling", "casino", "gambling", std::nullopt,
                                         std::nullopt);
  ASSERT_TRUE(appeal);
  EXPECT_FALSE(appeal->accepted);

  std::optional<std::string> id = client->submit_emotion("block", {"calm"}, std::nullopt,
                                                         std::nullopt, std::nullopt);
  ASSERT_TRUE(id);
  EXPECT_TRUE(client->patch_emotion_words(*id, {"calm", "bored"}));
  EXPECT_TRUE(client->patch_emotion(*id, "it passed"));
  EXPECT_TRUE(client->delete_emotion(*id));
  EXPECT_FALSE(client->delete_emotion(*id));
  EXPECT_TRUE(client->claim_checkin());
  EXPECT_FALSE(client->claim_checkin());

  client->report_blocking(29.9, "keyword", std::nullopt, std::nullopt, "text: \"casino\"");
  client->clear_blocking();
  client->post_warning_event("dismissed", std::nullopt);
  client->end_session_mission("done");
  EXPECT_TRUE(client->report_still("Editor", "notes.txt"));
  EXPECT_TRUE(client->fetch_break());
  EXPECT_EQ(logs.lines(), (std::vector<std::string>{"Domain attempt not accepted: HTTP 409",
                                                    "check-in not removed (continuing): HTTP 404"}));
}

}  // namespace
}  // namespace orbitkeeper
