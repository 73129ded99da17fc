#include "agent/sensing/site.h"

#include <gtest/gtest.h>

#include "tests/fakes/fake_address_bar.h"
#include "tests/fakes/fake_clock.h"
#include "tests/support/log_capture.h"

namespace orbitkeeper {
namespace {

using Outcome = AddressBarReading::Outcome;

struct AddressCase {
  const char* name;
  std::string value;
  std::string site;
};

class SiteFromAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(SiteFromAddress, TakesOnlyTheHost) {
  EXPECT_EQ(site_from_address(GetParam().value), GetParam().site);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SiteFromAddress,
    ::testing::Values(
        AddressCase{"FullAddress", "https://News.Example.COM:8443/a/b?q=poker#top", "news.example.com"},
        AddressCase{"NoScheme", "example.org/path/page", "example.org"},
        AddressCase{"Search", "poker night rules", ""},
        AddressCase{"LocalName", "http://intranet/wiki", ""},
        AddressCase{"Ipv4", "192.168.1.20:8080/admin", "192.168.1.20"},
        AddressCase{"UserInfo", "https://user:pw@mail.example.net/", "mail.example.net"},
        AddressCase{"BrowserPage", "chrome://settings", ""},
        AddressCase{"Ipv6Literal", "http://[::1]:8080/", ""},
        AddressCase{"Empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct OwnCase {
  const char* name;
  std::string app;
  std::string site;
  bool own;
};

class IsOwnSurface : public ::testing::TestWithParam<OwnCase> {};

TEST_P(IsOwnSurface, ByHostOrAgentName) {
  EXPECT_EQ(is_own_surface(GetParam().app, GetParam().site), GetParam().own);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IsOwnSurface,
    ::testing::Values(OwnCase{"Host", "firefox", "orbitkeeper.app", true},
                      OwnCase{"WwwHost", "firefox", " WWW.Orbitkeeper.app ", true},
                      OwnCase{"SubDomain", "chrome", "dashboard.orbitkeeper.app", true},
                      OwnCase{"SameLettersNoDot", "chrome", "myorbitkeeper.app", false},
                      OwnCase{"OtherSite", "chrome", "example.com", false},
                      OwnCase{"AgentWindow", " OrbitKeeper ", "", true},
                      OwnCase{"OtherApp", "code", "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// A foreground window of the named application, owned by process 4242.
FrontWindow window(const std::string& app) { return {app, "Some page", 4242}; }

class SiteLookupTest : public ::testing::Test {
 protected:
  testing::FakeAddressBar bar;
  std::shared_ptr<testing::FakeClock> clock = std::make_shared<testing::FakeClock>();
  testing::LogCapture log;
  SiteLookup lookup{bar, clock, log.writer()};
};

TEST_F(SiteLookupTest, ReadsOnlyBrowsers) {
  bar.answer(Outcome::value, "https://example.com/");
  EXPECT_EQ(lookup.front_site(window("code")), "");
  EXPECT_EQ(bar.calls, 0);
  EXPECT_EQ(lookup.front_site(window(" Chrome ")), "example.com");
  // The adapter is told which window is in front, so it reads that process's tree.
  EXPECT_EQ(bar.last_front.pid, 4242);
  EXPECT_EQ(bar.last_front.title, "Some page");
}

TEST_F(SiteLookupTest, FocusedOrMissingBarGivesNoSite) {
  bar.answer(Outcome::focused);
  EXPECT_EQ(lookup.front_site(window("firefox")), "");
  bar.answer(Outcome::absent);
  EXPECT_EQ(lookup.front_site(window("firefox")), "");
}

TEST_F(SiteLookupTest, ThreeFailuresPauseOneBrowserForTenMinutes) {
  bar.answer(Outcome::failed, "walk timed out");
  for (int i = 0; i < 3; ++i) EXPECT_EQ(lookup.front_site(window("msedge")), "");
  EXPECT_EQ(bar.calls, 3);
  EXPECT_EQ(log.count("Site lookup unavailable for 'msedge' (walk timed out) \u2014 pausing for "
                      "10 minutes, then trying again. Until it works the classifier names the "
                      "site instead, and Orbitkeeper's own dashboard is judged like any other "
                      "page."),
            1);

  bar.answer(Outcome::value, "example.com");
  EXPECT_EQ(lookup.front_site(window("msedge")), "");
  EXPECT_EQ(bar.calls, 3);
  EXPECT_EQ(lookup.front_site(window("chrome")), "example.com");

  clock->advance(599);
  EXPECT_EQ(lookup.front_site(window("msedge")), "");
  clock->advance(1);
  EXPECT_EQ(lookup.front_site(window("msedge")), "example.com");
}

TEST_F(SiteLookupTest, AValueReadClearsEarlierFailures) {
  bar.answer(Outcome::failed, "x");
  lookup.front_site(window("brave"));
  lookup.front_site(window("brave"));
  bar.answer(Outcome::value, "example.com");
  lookup.front_site(window("brave"));
  bar.answer(Outcome::failed, "x");
  lookup.front_site(window("brave"));
  lookup.front_site(window("brave"));
  EXPECT_TRUE(lookup.url_lookup_allowed("brave"));
  EXPECT_EQ(log.lines().size(), 0u);
}

TEST_F(SiteLookupTest, UnreachableFacilityPausesAtOnceWithoutALogLine) {
  bar.answer(Outcome::unavailable);
  EXPECT_EQ(lookup.front_site(window("firefox")), "");
  EXPECT_FALSE(lookup.url_lookup_allowed("firefox"));
  clock->advance(600);
  EXPECT_TRUE(lookup.url_lookup_allowed("firefox"));
  EXPECT_TRUE(log.lines().empty());
}

TEST_F(SiteLookupTest, LongFailureIsCutTo120Characters) {
  bar.answer(Outcome::failed, std::string(130, 'e'));
  for (int i = 0; i < 3; ++i) lookup.front_site(window("vivaldi"));
  EXPECT_EQ(log.count_containing("(" + std::string(120, 'e') + ")"), 1);
}

}  // namespace
}  // namespace orbitkeeper
