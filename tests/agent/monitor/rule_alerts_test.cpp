#include "agent/monitor/rule_alerts.h"

#include <gtest/gtest.h>

#include "tests/support/monitor_fixture.h"

namespace orbitkeeper {
namespace {

const std::string SERVICE_SITE = "https://svc.example";

TEST(RuleAlertBanners, BuildsOneBannerPerWellFormedAlert) {
  Json reply = {{"ruleAlerts",
                 {"not a map",
                  {{"title", "   "}, {"id", "blank"}},
                  {{"body", "no title"}, {"id", "untitled"}},
                  {{"title", "  Gaming is on  "}, {"body", "Until 18:00"}, {"id", "a-1"},
                   {"link", "#rules"}},
                  {{"title", "Rule changed"}, {"ruleId", 12}, {"state", "off"},
                   {"link", "/app/rules?tab=2#r12"}},
                  {{"title", "Numbers"}, {"id", 77}, {"body", nullptr}},
                  {{"title", "Empty id"}, {"id", ""}, {"ruleId", "r9"}, {"state", "on"}}}}};
  struct Expected {
    std::string title, body, identifier, url;
  } expected[] = {
      {"Gaming is on", "Until 18:00", "a-1", SERVICE_SITE + "/app#rules"},
      {"Rule changed", "", "rule-12-off", SERVICE_SITE + "/app/rules?tab=2#r12"},
      {"Numbers", "", "77", SERVICE_SITE + "/app"},
      {"Empty id", "", "rule-r9-on", SERVICE_SITE + "/app"},
  };
  auto banners = rule_alert_banners(decode_reply_news(reply).rule_alerts, SERVICE_SITE + "/");
  ASSERT_EQ(banners.size(), std::size(expected));
  for (size_t i = 0; i < banners.size(); ++i) {
    EXPECT_EQ(banners[i].title, expected[i].title) << i;
    EXPECT_EQ(banners[i].body, expected[i].body) << i;
    EXPECT_EQ(banners[i].identifier, expected[i].identifier) << i;
    EXPECT_EQ(banners[i].url, expected[i].url) << i;
  }
}

TEST(RuleAlertBanners, NothingToBuildFrom) {
  for (Json reply : {Json(nullptr), Json::object(), Json{{"ruleAlerts", "text"}},
                     Json{{"ruleAlerts", nullptr}}}) {
    EXPECT_TRUE(rule_alert_banners(decode_reply_news(reply).rule_alerts, SERVICE_SITE).empty())
        << reply.dump();
  }
  auto banners =
      rule_alert_banners(decode_reply_news({{"ruleAlerts", {{{"title", "t"}}}}}).rule_alerts,
                         std::nullopt);
  ASSERT_EQ(banners.size(), 1u);
  EXPECT_FALSE(banners[0].url);
}

class ReplyNotificationsTest : public testing::MonitorFixture {
 protected:
  void SetUp() override {
    MonitorFixture::SetUp();
    make();
  }
};

TEST_F(ReplyNotificationsTest, RefusedAlertIsLoggedAndTheNextStillGoes) {
  notifier->refused_titles = {"First"};
  monitor->note_mission(decode_reply_news(Json{{"ruleAlerts",
                              {{{"title", "First"}, {"id", "a1"}},
                               {{"title", "Second"}, {"id", "a2"}, {"link", "#rules"}}}}}));
  EXPECT_EQ(logs.count("notifications: could not deliver: refused First"), 1);
  EXPECT_EQ(logs.count("rule alert not shown (continuing): a1"), 1);
  auto shown = notifier->all();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, "Second");
  EXPECT_EQ(shown[0].url, service.base_url() + "/app#rules");
}

TEST_F(ReplyNotificationsTest, WithoutABackendNothingIsShownOrLoggedPerAlert) {
  notifier->has_backend = false;
  monitor->note_mission(decode_reply_news(Json{{"ruleAlerts", {{{"title", "First"}, {"id", "a1"}}}}}));
  EXPECT_TRUE(notifier->all().empty());
  EXPECT_EQ(logs.count_containing("rule alert not shown"), 0);
}

TEST_F(ReplyNotificationsTest, HeartbeatDeliversAlertsAndNoticesWithDashboardLinks) {
  service.script("/devices/heartbeat",
                 {{200, R"({"ruleAlerts": [{"title": "Rule on", "id": "r1", "link": "#rules"}],
                           "notifications": ["skip me",
                                             {"id": 42, "title": "Mission done", "body": "Nice",
                                              "link": "#missions"},
                                             {"id": "n7", "title": "Report", "link": "/app/x?a=1#y"}]})"}});
  monitor->maybe_heartbeat();
  auto shown = notifier->all();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].title, "Rule on");
  EXPECT_EQ(shown[0].url, service.base_url() + "/app#rules");
  EXPECT_EQ(shown[1].title, "Mission done");
  EXPECT_EQ(shown[1].body, "Nice");
  EXPECT_EQ(shown[1].url, service.base_url() + "/app?n=42#missions");
  EXPECT_EQ(shown[2].url, service.base_url() + "/app/x?a=1&n=n7#y");
}

}  // namespace
}  // namespace orbitkeeper
