// The notification operations the agent calls: notice links, one
// notification, a heartbeat's list of notices, and the start-up status line,
// over a notifier that records, refuses or has no backend.

#include "agent/notifications/notifier.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_notifier.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

using testing::FakeNotifier;

constexpr const char* SITE = "https://orbit.example";

TEST(DesktopUrl, BuildsTheDashboardLinkWithTheNoticeId) {
  struct Case {
    const char* name;
    std::optional<std::string> base;
    std::string link;
    std::optional<std::string> id;
    std::optional<std::string> url;
  } cases[] = {
      {"fragment link", SITE, "#missions", "42", std::string(SITE) + "/app?n=42#missions"},
      {"path with query and fragment", SITE, "/app/x?a=1#y", "7",
       std::string(SITE) + "/app/x?a=1&n=7#y"},
      {"no link, no id", SITE, "", std::nullopt, std::string(SITE) + "/app"},
      {"bare word", SITE, "missions", std::nullopt, std::string(SITE) + "/app#missions"},
      {"no link still opens the dashboard with the id", SITE, "", "5",
       std::string(SITE) + "/app?n=5"},
      {"path without query", SITE, "/app/limits", "3", std::string(SITE) + "/app/limits?n=3"},
      {"base with trailing slashes", std::string(SITE) + "//", "#m", std::nullopt,
       std::string(SITE) + "/app#m"},
      {"no base URL", std::nullopt, "#missions", "42", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(desktop_url(c.base, c.link, c.id), c.url) << c.name;
}

TEST(Deliver, ShowsOneNotification) {
  struct Case {
    const char* name;
    std::string title;
    std::optional<std::string> url;
    FakeNotifier::Shown shown;
  } cases[] = {
      {"title and link", "Limit near", "https://x/app", {"Limit near", "body", "https://x/app"}},
      {"empty title shows the app name", "", std::nullopt, {"Orbitkeeper", "body", ""}},
  };
  for (const auto& c : cases) {
    FakeNotifier notifier;
    testing::LogCapture log;
    EXPECT_TRUE(deliver(&notifier, c.title, "body", "ignored-id", c.url, log.writer())) << c.name;
    ASSERT_EQ(notifier.all().size(), 1u) << c.name;
    EXPECT_EQ(notifier.all()[0].title, c.shown.title) << c.name;
    EXPECT_EQ(notifier.all()[0].body, c.shown.body) << c.name;
    EXPECT_EQ(notifier.all()[0].url, c.shown.url) << c.name;
    EXPECT_TRUE(log.lines().empty()) << c.name;
  }
}

TEST(Deliver, FailsQuietlyWithoutABackendAndLogsARefusal) {
  FakeNotifier none;
  none.has_backend = false;
  FakeNotifier refusing;
  refusing.refusal = "service said no";
  testing::LogCapture log;
  EXPECT_FALSE(deliver(&none, "t", "b", "", std::nullopt, log.writer()));
  EXPECT_FALSE(deliver(nullptr, "t", "b", "", std::nullopt, log.writer()));
  EXPECT_TRUE(log.lines().empty());
  EXPECT_FALSE(deliver(&refusing, "t", "b", "", std::nullopt, log.writer()));
  EXPECT_EQ(log.lines(), std::vector<std::string>{"notifications: could not deliver: service said no"});
}

TEST(DeliverAll, OneNotificationPerNoticeMapWithItsLink) {
  const Json items = Json::parse(R"([
    "a text entry",
    {"id": 42, "title": "Mission", "body": "Starts soon", "link": "#missions"},
    {"id": "n7", "title": "Limits"}
  ])");
  FakeNotifier notifier;
  testing::LogCapture log;
  EXPECT_EQ(deliver_all(&notifier, items, std::string(SITE), log.writer()), 2);
  std::vector<FakeNotifier::Shown> shown = notifier.all();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].title, "Mission");
  EXPECT_EQ(shown[0].body, "Starts soon");
  EXPECT_EQ(shown[0].url, std::string(SITE) + "/app?n=42#missions");
  EXPECT_EQ(shown[1].title, "Limits");
  EXPECT_EQ(shown[1].body, "");
  EXPECT_EQ(shown[1].url, std::string(SITE) + "/app?n=n7");
}

TEST(DeliverAll, CountsOnlyWhatWasShown) {
  const Json two = Json::parse(R"([{"title": "a"}, {"title": "b"}])");
  struct Case {
    const char* name;
    Json items;
    bool backend;
    std::optional<std::string> refusal;
    int shown;
    long refusal_lines;
  } cases[] = {
      {"every notice refused, each logged", two, true, "refused", 0, 2},
      {"no backend", two, false, std::nullopt, 0, 0},
      {"empty list", Json::array(), true, std::nullopt, 0, 0},
      {"not a list", Json::parse(R"({"title": "a"})"), true, std::nullopt, 0, 0},
  };
  for (const auto& c : cases) {
    FakeNotifier notifier;
    notifier.has_backend = c.backend;
    notifier.refusal = c.refusal;
    testing::LogCapture log;
    EXPECT_EQ(deliver_all(&notifier, c.items, std::string(SITE), log.writer()), c.shown) << c.name;
    EXPECT_EQ(log.count("notifications: could not deliver: refused"), c.refusal_lines) << c.name;
  }
}

TEST(ReportStatus, SaysWhetherNotificationsCanAppear) {
  FakeNotifier ready;
  FakeNotifier none;
  none.has_backend = false;
  testing::LogCapture log;
  report_status(&ready, log.writer());
  report_status(&none, log.writer());
  report_status(nullptr, log.writer());
  const std::vector<std::string> lines = log.lines();
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "notifications: toast backend ready");
  EXPECT_NE(lines[1].find("dashboard bell"), std::string::npos) << lines[1];
  EXPECT_EQ(lines[2], lines[1]);
}

}  // namespace
}  // namespace orbitkeeper
