// Adding this PC's position to a rule: the fence is sized, and a vague spot
// refused, exactly as the client settles a place.

#include <string>

#include "tests/devserver/devserver_fixture.h"

namespace orbitkeeper::devserver::testing {
namespace {

// Posts this PC's position to a rule's /here route and checks how the reported accuracy becomes a
// fence radius or a 422 refusal. Each case gets a fresh account whose only rule has one Wi-Fi
// qualifier. A successful add shows as a second qualifier holding a location with radiusM, and a
// refusal leaves just the one. The radius is 200 m with no accuracy or a tight one, grows with
// accuracy, and stops at 1000 m. Accuracy of 667 m or more is refused.
const Json HOME_WIFI_RULE = {{"name", "Evenings"},
                             {"keywords", {"casino"}},
                             {"activation", {{"qualifiers", {{{"wifi", {{"ssids", {"Home"}}}}}}}}}};

// Each row gives one accuracy, and the expected status decides whether radius or error is checked.
struct HereCase {
  std::string name;
  Json accuracy;  // null: not sent
  int status;
  double radius;      // when added
  std::string error;  // when refused
};

TEST_F(DevServerTest, AddingAPlaceSizesTheFenceOrRefusesAVagueSpot) {
  // The cases fit 1.5 × accuracy when it exceeds 200: 1.5 × 134 = 201, and 1.5 × 666.7 ≈ 1000. The
  // 668.5 case expects 668 m in the message.
  const HereCase cases[] = {
      {"no accuracy", nullptr, 200, 200, ""},
      {"tight", 20, 200, 200, ""},
      {"just above the default", 134, 200, 201, ""},
      {"widest fence", 666.7, 200, 1000, ""},
      {"too vague", 667, 422, 0,
       "This spot only places you to within 667m, which is too rough to make a rule out of."},
      {"too vague, half to even", 668.5, 422, 0,
       "This spot only places you to within 668m, which is too rough to make a rule out of."},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string token =
        account_with_device("here" + std::to_string(++n) + "@test", {HOME_WIFI_RULE});
    // The rule id is assigned by the service, so it is read back before building the /here path.
    Json rule = get("/rules", token, "pc-1").body["rules"][0];
    Json body = {{"lat", 52.37}, {"lng", 4.89}, {"label", "Office"}};
    if (!c.accuracy.is_null()) body["accuracyM"] = c.accuracy;

    auto reply =
        post("/rules/" + std::to_string(rule["id"].get<int64_t>()) + "/here", body, token, "pc-1");
    EXPECT_EQ(reply.status, c.status) << c.name << ": " << reply.body.dump();
    // Qualifiers are read back after either outcome, so the check covers what was stored, not just
    // the reply.
    Json qualifiers = get("/rules", token, "pc-1").body["rules"][0]["activation"]["qualifiers"];
    if (c.status == 200) {
      EXPECT_EQ(reply.body["added"], true) << c.name;
      ASSERT_EQ(qualifiers.size(), 2u) << c.name;
      // The new location is appended after the existing Wi-Fi qualifier, at index 1.
      EXPECT_EQ(qualifiers[1]["location"]["radiusM"], c.radius) << c.name;
    } else {
      EXPECT_EQ(reply.body["error"], c.error) << c.name;
      EXPECT_EQ(qualifiers.size(), 1u) << c.name << ": nothing was written";
    }
  }
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
