#include "agent/domain_visit_record.h"

#include <gtest/gtest.h>

#include <regex>

#include "common/paths.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/temp_state.h"

namespace orbitkeeper {
namespace {

const Json RULES = Json::parse(R"([
  {"name": "News", "hosts": ["news.example"]},
  {"name": "Betting", "hosts": ["casino.example", "www.casino.example"]}
])");

class DomainVisitsTest : public testing::TempStateTest {
 protected:
  std::unique_ptr<DomainVisits> open() {
    return std::make_unique<DomainVisits>(domain_visit_path(), clock, nullptr);
  }
  std::optional<std::string> event_id(const std::optional<PendingDomainReport>& pending) {
    if (!pending) return std::nullopt;
    return json_string(pending->event, "eventId");
  }
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>(1700000000.25);
};

TEST(DomainRuleTest, HostsMatchExactlyAfterNormalising) {
  struct Case {
    const char* host;
    const char* rule;  // nullptr: not blocked
  } cases[] = {
      {"casino.example", "Betting"},
      {"Casino.Example.", "Betting"},  // capitals and a trailing dot
      {"WWW.CASINO.EXAMPLE", "Betting"},
      {"news.example", "News"},
      {"play.casino.example", nullptr},  // a sub-domain is not listed
      {"casino.example.org", nullptr},
      {"", nullptr},
  };
  for (const auto& c : cases) {
    const Json* rule = blocked_domain_rule(RULES, c.host);
    if (c.rule == nullptr) {
      EXPECT_EQ(rule, nullptr) << c.host;
    } else {
      ASSERT_NE(rule, nullptr) << c.host;
      EXPECT_EQ((*rule)["name"], c.rule) << c.host;
    }
  }
  // Entries of the wrong shape are passed over, not fatal.
  Json odd = Json::parse(R"([1, {"hosts": "casino.example"}, {"hosts": [7, "casino.example"]}])");
  ASSERT_NE(blocked_domain_rule(odd, "casino.example"), nullptr);
  EXPECT_EQ(blocked_domain_rule(odd, "casino.example"), &odd[2]);
  EXPECT_EQ(blocked_domain_rule(Json::object(), "casino.example"), nullptr);
}

TEST(DomainRuleTest, AccountKeyIsAShortHashOfTheToken) {
  EXPECT_TRUE(std::regex_match(visit_account_key("tok-1"), std::regex("[0-9a-f]{16}")));
  EXPECT_NE(visit_account_key("tok-1"), visit_account_key("tok-2"));
  EXPECT_EQ(visit_account_key(std::nullopt), "");
}

TEST(DomainRuleTest, ObservedAtIsUtcWithMicroseconds) {
  EXPECT_EQ(iso_utc_micro(1700000000.25), "2023-11-14T22:13:20.250000+00:00");
  EXPECT_EQ(iso_utc_micro(951782400.000001), "2000-02-29T00:00:00.000001+00:00");
}

// What makes one visit, step by step: a blocked visit gives its event until
// it is finished; a window without a host keeps the visit; another host,
// application or account starts a new one.
TEST_F(DomainVisitsTest, OneEventPerVisit) {
  auto visits = open();
  auto first = visits->observe("chromium", "casino.example", RULES, "acct-a");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->rule["name"], "Betting");
  EXPECT_EQ(first->event["hostname"], "casino.example");
  EXPECT_EQ(first->event["observedAt"], "2023-11-14T22:13:20.250000+00:00");
  std::string id = *event_id(first);
  EXPECT_TRUE(std::regex_match(
      id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  clock->advance(5);
  // Undelivered: the same event again, not a new one.
  EXPECT_EQ(event_id(visits->observe("chromium", "Casino.Example.", RULES, "acct-a")), id);
  visits->finish();

  struct Step {
    const char* app;
    const char* host;
    const char* account;
    bool reported;
  } steps[] = {
      {"chromium", "casino.example", "acct-a", false},  // the same visit, delivered
      {"editor", "", "acct-a", false},                  // no host: the visit goes on
      {"chromium", "casino.example", "acct-a", false},
      {"chromium", "news.example", "acct-a", true},    // another blocked host
      {"chromium", "casino.example", "acct-a", true},  // back again: a new visit
      {"firefox", "casino.example", "acct-a", true},   // the same site in another browser
      {"firefox", "casino.example", "acct-b", true},   // another account
      {"firefox", "plain.example", "acct-b", false},   // not blocked
  };
  for (const auto& step : steps) {
    auto pending = visits->observe(step.app, step.host, RULES, step.account);
    EXPECT_EQ(pending.has_value(), step.reported)
        << step.app << " " << step.host << " " << step.account;
    if (pending) {
      EXPECT_NE(*event_id(pending), id);
      visits->finish();
    }
  }
}

TEST_F(DomainVisitsTest, AnUndeliveredEventIsDroppedWhenItsVisitEnds) {
  auto visits = open();
  std::string id = *event_id(visits->observe("chromium", "casino.example", RULES, "a"));
  visits->mark_covered();
  visits->observe("chromium", "plain.example", RULES, "a");
  auto again = visits->observe("chromium", "casino.example", RULES, "a");
  ASSERT_TRUE(again);
  EXPECT_NE(*event_id(again), id);
  EXPECT_FALSE(visits->covered());
}

TEST_F(DomainVisitsTest, ARestartResumesTheStoredVisit) {
  std::string id;
  {
    auto visits = open();
    id = *event_id(visits->observe("chromium", "casino.example", RULES, "a"));
    visits->mark_covered();
  }
  {
    auto visits = open();
    EXPECT_EQ(event_id(visits->observe("chromium", "casino.example", RULES, "a")), id);
    EXPECT_TRUE(visits->covered());
    visits->finish();
  }
  auto visits = open();
  EXPECT_FALSE(visits->observe("chromium", "casino.example", RULES, "a"));
  std::string stored = *read_text_file(domain_visit_path());
  EXPECT_FALSE(std::filesystem::exists(domain_visit_path().string() + ".tmp"));
  EXPECT_EQ(Json::parse(stored)["visit"], "a|chromium|casino.example");
}

TEST_F(DomainVisitsTest, AnUnusableFileStartsEmpty) {
  for (const char* content :
       {"{not json", "[1, 2]",
        R"({"visit": "a|chromium|casino.example", "sent": false, "event": 5})"}) {
    ensure_state_dir();
    write_text_file(domain_visit_path(), content);
    auto visits = open();
    auto pending = visits->observe("chromium", "casino.example", RULES, "a");
    ASSERT_TRUE(pending) << content;
    EXPECT_TRUE(json_string(pending->event, "eventId")) << content;
    EXPECT_EQ(read_json_object_file(domain_visit_path())->value("event", Json())["eventId"],
              pending->event["eventId"])
        << content;
  }
}

}  // namespace
}  // namespace orbitkeeper
