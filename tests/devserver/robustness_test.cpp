// Bad input: every malformed request gets 400 with an error text, changes
// nothing, and leaves the service serving.

#include "tests/devserver/devserver_fixture.h"

namespace orbitkeeper::devserver::testing {
namespace {

// Sends malformed requests through the dev-server fixture and checks that each gets status 400 and
// a JSON object with a string error. BadRequest rows hold a method, a path and raw body text,
// which the fixture's send passes through, so a body need not be valid JSON. After the batch, the
// test reads back the vocabulary epoch, check-ins, mission, meter count and health, showing that
// no request left a trace. Two more tests check Host header filtering and the 404 reply for
// unknown paths.
struct BadRequest {
  const char* method;
  const char* path;
  std::string body;
};

TEST_F(DevServerTest, MalformedRequestsAre400AndChangeNothing) {
  std::string token = account_with_device("bad@test", {{{"name", "Gambling"}, {"keywords", {"casino"}}, {"onHit", "word"}}});
  // The epoch changes whenever the rules change, so comparing it afterwards shows that no rule
  // write went through.
  std::string epoch = triage(token, "x").body["textVocabEpoch"];
  // The cases cover unparseable text, wrong JSON types, blank required strings, out-of-range
  // numbers, a rule list with one bad entry beside a good one, and a body nested 200000 brackets
  // deep.
  const BadRequest cases[] = {
      {"POST", "/auth/login", "{not json"},
      {"POST", "/auth/login", R"({"email": 5, "password": "x"})"},
      {"POST", "/devices/claim", "[1, 2, 3]"},
      {"POST", "/devices/claim", R"({"deviceId": ""})"},
      {"POST", "/devices/heartbeat", R"({"deviceId": "pc-1", "tzOffsetMinutes": "sixty"})"},
      {"POST", "/devices/heartbeat", R"({"deviceId": "pc-1", "lat": 52.0})"},
      {"POST", "/classify", R"({"kind": "image", "text": "x"})"},
      {"POST", "/classify", R"({"kind": "text", "text": ["casino"]})"},
      {"POST", "/classify", R"({"image_base64": 7, "visionPermit": "p"})"},
      {"POST", "/emotions", R"({"moment": "whenever", "emotions": []})"},
      {"POST", "/emotions", R"({"moment": "block", "emotions": "sad"})"},
      {"POST", "/missions", R"({"description": "   ", "session": true})"},
      {"POST", "/missions", R"({"description": "x", "durationSeconds": "long"})"},
      {"POST", "/infractions/domain", R"({"eventId": "e", "hostname": null})"},
      {"POST", "/warnings/event", R"({"kind": "shouted"})"},
      {"POST", "/devices/blocking", R"({"seconds": -5})"},
      {"POST", "/rules/reverse-geocode", R"({"lat": 500, "lng": 0})"},
      {"POST", "/__scenario/rules", R"({"email": "bad@test", "rules": [{"name": "ok"}, {"name": 3}]})"},
      {"POST", "/__scenario/rules", R"({"email": "bad@test", "rules": [{"name": "t", "timeLimit": {"dailyMinutes": -1}}]})"},
      {"POST", "/__scenario/clock/advance", R"({"seconds": -10})"},
      {"POST", "/classify", std::string(200000, '[') },
  };
  for (const auto& c : cases) {
    auto r = send(c.method, c.path, c.body, token, "pc-1");
    // The body is cut to 80 characters so the 200000-character case stays readable in failure
    // output.
    EXPECT_EQ(r.status, 400) << c.method << " " << c.path << " " << c.body.substr(0, 80);
    EXPECT_TRUE(r.body.is_object() && r.body["error"].is_string()) << c.path;
  }
  // Nothing was written by any of them: no rule change, no check-in, no mission, no infraction.
  EXPECT_EQ(triage(token, "x").body["textVocabEpoch"], epoch);
  EXPECT_TRUE(get("/emotions", token).body["checkins"].empty());
  EXPECT_TRUE(get("/gate", token).body["mission"].is_null());
  // No infraction was recorded, and the next line shows the service still answers after all of
  // these requests.
  EXPECT_EQ(get("/logs/meter", token).body["count"], 0);
  EXPECT_EQ(get("/health").status, 200);
}

// Loopback names are accepted in any case, with or without a port. Names that only begin with a
// loopback name, and an empty Host, get 403.
TEST_F(DevServerTest, OnlyRequestsThatNameThisMachineAsTheirHostAreServed) {
  const struct {
    const char* host;
    int status;
  } cases[] = {
      {"127.0.0.1:4280", 200},         {"localhost:4280", 200},
      {"LocalHost", 200},              {"[::1]:4280", 200},
      {"casino.example:4280", 403},    {"127.0.0.1.casino.example", 403},
      {"localhost.casino.example", 403}, {"[::1].casino.example", 403},
      {"", 403},
  };
  for (const auto& c : cases) {
    // The explicit Host header replaces the one the client would send, so each case is judged only
    // by its own header.
    auto r = client_->Get("/health", httplib::Headers{{"Host", c.host}});
    ASSERT_TRUE(r) << c.host;
    EXPECT_EQ(r->status, c.status) << c.host;
  }
}

TEST_F(DevServerTest, UnknownPathsAnswer404WithAnError) {
  auto r = get("/no/such/thing");
  EXPECT_EQ(r.status, 404);
  // Even an unmatched path replies with a JSON error field, not an empty body.
  EXPECT_TRUE(r.body["error"].is_string());
}

}  // namespace
}  // namespace orbitkeeper::devserver::testing
