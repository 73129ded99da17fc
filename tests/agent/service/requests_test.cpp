/*
 * Checks the server client's request methods against a scripted service: the method, path, headers
 * and exact JSON each call sends, and how each turns a failing or odd reply into a neutral answer
 * with at most one log line. Tests read what was sent through service.requests and last, and read
 * log lines through the fixture's capture; unreachable_client gives a client whose calls the tests
 * expect to go unanswered. Fire-and-forget calls log only a request that got no reply, while
 * others return optional results or an outcome. in_background and in_order run work on named
 * threads, with in_order keeping one stream in sequence; await_background or destroying the client
 * waits for them.
 */
#include <pthread.h>

#include <gtest/gtest.h>

#include <functional>
#include <future>

#include "tests/support/client_fixture.h"

namespace orbitkeeper {
namespace {

using RequestsTest = testing::ClientTest;

TEST_F(RequestsTest, EveryRequestOnTheWire) {
  // Each case makes one call and gives the method, path and exact body expected. Optional
  // arguments left out go as explicit nulls, and report_blocking's 29.9 seconds goes as 29,
  // truncated rather than rounded.
  struct Case {
    std::function<void(ServerClient&)> send;
    std::string method;
    std::string path;
    std::string body;  // exact JSON; empty: no body at all
  } cases[] = {
      {[](ServerClient& c) { c.start_session_mission("write the report"); }, "POST", "/missions",
       R"({"description":"write the report","session":true})"},
      {[](ServerClient& c) { c.resume_session_mission(); }, "POST", "/missions/resume",
       R"({"confirmed":true})"},
      {[](ServerClient& c) { c.end_session_mission(); }, "POST", "/missions/session/end",
       R"({"reason":""})"},
      {[](ServerClient& c) { c.report_blocking(29.9, "keyword", std::nullopt, std::nullopt, "text: \"casino\""); },
       "POST", "/devices/blocking",
       R"({"seconds":29,"sourceKind":"keyword","ruleId":null,"missionId":null,"reason":"text: \"casino\""})"},
      {[](ServerClient& c) { c.report_blocking(60, "mission", std::nullopt, "m-1"); }, "POST",
       "/devices/blocking",
       R"({"seconds":60,"sourceKind":"mission","ruleId":null,"missionId":"m-1","reason":null})"},
      {[](ServerClient& c) { c.clear_blocking(); }, "POST", "/devices/blocking", R"({"clear":true})"},
      {[](ServerClient& c) { c.post_warning_event("fired", "zone-1"); }, "POST", "/warnings/event",
       R"({"zoneId":"zone-1","kind":"fired","tier":"high","score":null,"factors":null})"},
      {[](ServerClient& c) { c.report_still("Editor", "notes.txt"); }, "POST", "/logs",
       R"({"status":"CLEAN","detail":"still — screen unchanged","app":"Editor","windowTitle":"notes.txt","site":"","still":true})"},
      {[](ServerClient& c) { c.fetch_break(); }, "GET", "/logs/meter", ""},
      {[](ServerClient& c) { c.fetch_custom_keywords(); }, "GET", "/blocklist", ""},
      {[](ServerClient& c) {
         // Arguments map in order to argument, rule, keyword, activity and logId; the missing
         // image still goes under image_base64 as null.
         c.submit_challenge("I was reading the news", "Gambling", "casino", "reading", "log-1",
                            std::nullopt);
       },
       "POST", "/challenges",
       R"({"argument":"I was reading the news","rule":"Gambling","keyword":"casino","activity":"reading","logId":"log-1","image_base64":null})"},
      {[](ServerClient& c) { c.submit_emotion("block", {"calm", "bored"}, "log-1", std::nullopt, std::nullopt); },
       "POST", "/emotions",
       R"({"logId":"log-1","missionId":null,"moment":"block","emotions":["calm","bored"],"note":null})"},
      {[](ServerClient& c) { c.claim_checkin(); }, "POST", "/emotions/prompt", ""},
      {[](ServerClient& c) { c.patch_emotion_words("em-1", {"calm"}); }, "PATCH", "/emotions/em-1",
       R"({"emotions":["calm"]})"},
      {[](ServerClient& c) { c.patch_emotion("em-1", "better now"); }, "PATCH", "/emotions/em-1",
       R"({"note":"better now"})"},
      {[](ServerClient& c) { c.delete_emotion("em-1"); }, "DELETE", "/emotions/em-1", ""},
      {[](ServerClient& c) { c.report_blocked_domain({{"eventId", "ev-1"}, {"hostname", "casino.example"}}); },
       "POST", "/infractions/domain", R"({"eventId":"ev-1","hostname":"casino.example"})"},
  };
  for (const auto& c : cases) {
    const std::size_t before = service.requests().size();
    c.send(*client);
    auto all = service.requests();
    // Counting requests before and after proves that each call sends exactly one request.
    ASSERT_EQ(all.size(), before + 1) << c.method << " " << c.path;
    auto request = all.back();
    EXPECT_EQ(request.method, c.method) << c.path;
    EXPECT_EQ(request.path, c.path);
    EXPECT_EQ(request.headers["Authorization"], "Bearer tok-1") << c.path;
    EXPECT_EQ(request.headers["X-Device-Id"], client->device.device_id) << c.path;
    // GET, DELETE and the check-in claim must send an empty body, not even {}.
    if (c.body.empty()) {
      EXPECT_EQ(request.body, "") << c.path;
    } else {
      // Compared as ordered JSON: key order and keys sent as null both count.
      EXPECT_EQ(request.json(), parse_json(c.body)) << c.path << " " << request.body;
    }
  }
  // The tamper report carries its kind and the device id in the body.
  client->report_tamper("capture.unavailable");
  EXPECT_EQ(last("/devices/tamper").json(),
            Json({{"kind", "capture.unavailable"}, {"deviceId", client->device.device_id}}));
}

TEST_F(RequestsTest, IdentifiersFromTheServiceArePercentEncoded) {
  // Inserted as they came, these would reach other resources of the account.
  client->delete_emotion("../missions");
  client->patch_emotion("x?all=1", "note");
  // Lookups by the raw id find the requests under /emotions, and none reached /missions itself.
  EXPECT_EQ(service.requests("/missions").size(), 0u);
  EXPECT_EQ(last("/emotions/../missions").method, "DELETE");
  EXPECT_EQ(last("/emotions/x?all=1").method, "PATCH");

  const std::size_t before = service.requests().size();
  // An empty id sends nothing, logs why and returns false.
  EXPECT_FALSE(client->patch_emotion_words("", {"calm"}));
  EXPECT_EQ(service.requests().size(), before);
  EXPECT_EQ(logs.count("emotion selection failed (continuing): no check-in id"), 1);
}

TEST_F(RequestsTest, FailuresLogOneLineAndAnswerNeutrally) {
  service.script("/missions", {{500, "{}"}});
  service.script("/logs", {{500, "{}"}});
  service.script("/logs/meter", {{503, "{}"}});
  // The blocklist answer succeeds in HTTP terms but is not JSON; each of the others is an error
  // status.
  service.script("/blocklist", {{200, "not json"}});
  service.script("/challenges", {{500, "{}"}});
  service.script("/emotions", {{500, "{}"}});
  service.script("/emotions/prompt", {{401, "{}"}});
  service.script("/emotions/em-1", {{404, "{}"}});
  // neutral is true when the call gave its empty or false answer; line is the single log line
  // expected.
  struct Case {
    std::function<bool(ServerClient&)> neutral;
    std::string line;
  } cases[] = {
      {[](ServerClient& c) { return !c.report_still("a", "b"); },
       "still report failed (continuing locally): HTTP 500"},
      {[](ServerClient& c) { return !c.fetch_break(); },
       "break check failed (continuing locally): HTTP 503"},
      {[](ServerClient& c) { return !c.fetch_custom_keywords(); },
       "blocklist sync failed (using last known list): reply is not JSON"},
      {[](ServerClient& c) { return !c.submit_challenge("x", {}, {}, {}, {}, {}); },
       "challenge failed: HTTP 500"},
      {[](ServerClient& c) { return !c.submit_emotion("block", {}, {}, {}, {}); },
       "emotion check-in failed (continuing): HTTP 500"},
      {[](ServerClient& c) { return !c.claim_checkin(); },
       "check-in slot not claimed (staying quiet): HTTP 401"},
      {[](ServerClient& c) { return !c.patch_emotion_words("em-1", {}); },
       "emotion selection failed (continuing): HTTP 404"},
      {[](ServerClient& c) { return !c.delete_emotion("em-1"); },
       "check-in not removed (continuing): HTTP 404"},
      {[](ServerClient& c) { return !c.patch_emotion("em-1", "n"); },
       "emotion note failed (continuing): HTTP 404"},
  };
  for (const auto& c : cases) {
    // Clearing first holds each call to exactly one line, which names what the client does
    // instead.
    logs.clear();
    EXPECT_TRUE(c.neutral(*client)) << c.line;
    EXPECT_EQ(logs.lines(), std::vector<std::string>{c.line});
  }
}

TEST_F(RequestsTest, FireAndForgetLogsOnlyALostRequest) {
  for (const char* path : {"/missions/session/end", "/devices/blocking", "/devices/tamper",
                           "/warnings/event"}) {
    // These endpoints answer with a 500 and an error body.
    service.script(path, {{500, R"({"error": "down"})"}});
  }
  client->end_session_mission("done");
  client->report_blocking(30);
  client->clear_blocking();
  client->report_tamper("capture.unavailable");
  client->post_warning_event("dismissed", std::nullopt);
  // A reply, even an error status, counts as delivered, so nothing is logged.
  EXPECT_TRUE(logs.lines().empty());

  // Calls that get no reply are logged, one line per call in call order.
  auto offline = unreachable_client();
  offline->end_session_mission("done");
  offline->report_blocking(30);
  offline->clear_blocking();
  offline->report_tamper("capture.unavailable");
  offline->post_warning_event("dismissed", std::nullopt);
  const char* prefixes[] = {"session mission failed to end: ",
                            "block report failed (continuing locally): ",
                            "block clear failed (continuing locally): ",
                            "tamper report failed (capture.unavailable): ",
                            "warning event failed (continuing): "};
  auto lines = logs.lines();
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    // rfind from position 0 matches only at the start, so it tests the prefix.
    EXPECT_EQ(lines[i].rfind(prefixes[i], 0), 0u) << lines[i];
    EXPECT_GT(lines[i].size(), std::string(prefixes[i]).size()) << "the failure is described";
  }
}

TEST_F(RequestsTest, AppealRefusalsAreAnswersNotFailures) {
  // A 429, 409 or 400 still gives a result: the JSON error text when present and non-empty, else
  // "Rejected.". A 500 or a 200 that is not JSON gives no result.
  struct Case {
    testing::ScriptedService::Answer answer;
    std::optional<std::string> reasoning;  // nullopt: no result at all
    bool accepted;
  } cases[] = {
      {{429, R"({"error": "Too many appeals today."})"}, "Too many appeals today.", false},
      {{429, R"({"detail": "slow down"})"}, "Rejected.", false},
      {{409, "already decided"}, "Rejected.", false},
      {{400, R"({"error": ""})"}, "Rejected.", false},
      {{200, R"({"accepted": true, "reasoning": "Fair.", "note": "n"})"}, "Fair.", true},
      {{500, R"({"error": "boom"})"}, std::nullopt, false},
      {{200, "<html>"}, std::nullopt, false},
  };
  for (const auto& c : cases) {
    service.script("/challenges", {c.answer});
    auto reply = client->submit_challenge("it was work", "Gambling", "casino", "reading", "log-1",
                                          "aGk=");
    ASSERT_EQ(reply.has_value(), c.reasoning.has_value()) << c.answer.body;
    if (!reply) continue;
    EXPECT_EQ(reply->accepted, c.accepted) << c.answer.body;
    EXPECT_EQ(reply->reasoning, *c.reasoning) << c.answer.body;
  }
  // Only the last request is checked for the base64 image passed in every case.
  EXPECT_EQ(last("/challenges").json()["image_base64"], "aGk=");
  // No reply at all also gives no result.
  EXPECT_FALSE(unreachable_client()->submit_challenge("x", {}, {}, {}, {}, {}));
}

TEST_F(RequestsTest, OnlyA201StartsOrResumesAMission) {
  // A 300-character error makes the body 313 characters, longer than the 200 the log keeps.
  const std::string long_body = R"({"error": ")" + std::string(300, 'z') + R"("})";
  service.script("/missions", {{200, long_body}});
  EXPECT_FALSE(client->start_session_mission("focus"));
  // A 200 does not start a mission; the log keeps the status and only the first 200 characters of
  // the body.
  EXPECT_EQ(logs.count("session mission refused: HTTP 200 " + long_body.substr(0, 200)), 1);

  service.script("/missions/resume", {{409, R"({"error": "nothing to resume"})"}});
  EXPECT_FALSE(client->resume_session_mission());
  EXPECT_EQ(logs.count(R"(session mission refused resume: HTTP 409 {"error": "nothing to resume"})"), 1);

  // A 201 with a mission object returns that object.
  service.script("/missions", {{201, R"({"mission": {"id": "m-1", "title": "Focus"}})"}});
  auto mission = client->start_session_mission("focus");
  ASSERT_TRUE(mission);
  EXPECT_EQ((*mission)["id"], "m-1");

  service.script("/missions/resume", {{201, R"({"ok": true})"}});
  // A 201 without a mission is a failure with its own message.
  EXPECT_FALSE(client->resume_session_mission());
  EXPECT_EQ(logs.count("session mission failed to resume: reply has no mission"), 1);
  EXPECT_FALSE(unreachable_client()->start_session_mission("focus"));
  EXPECT_EQ(logs.count_containing("session mission failed to start: "), 1);
}

TEST_F(RequestsTest, BlocklistKeywordsAndDomainRules) {
  // The keyword without a rule is kept as a keyword but gets no entry in the rule map.
  service.script("/blocklist", {{200, R"({"keywords": [{"keyword": "casino", "rule": "Gambling"},
                                                        {"keyword": "poker"}],
                                          "domainRules": [{"name": "Gambling", "hosts": ["casino.example"]}]})"}});
  auto sync = client->fetch_custom_keywords();
  ASSERT_TRUE(sync);
  EXPECT_EQ(sync->keywords, (std::vector<std::string>{"casino", "poker"}));
  EXPECT_EQ(sync->rule_of_keyword, (std::map<std::string, std::string>{{"casino", "Gambling"}}));
  EXPECT_EQ(client->domain_rules[0]["hosts"][0], "casino.example");
  // Domain rules are stored on the client with the monotonic time they arrived.
  EXPECT_EQ(client->domain_rules_at, clock->monotonic());

  // A reply without a keywords list gives an empty sync, not a failure.
  service.script("/blocklist", {{200, R"({"domainRules": []})"}});
  sync = client->fetch_custom_keywords();
  ASSERT_TRUE(sync);
  EXPECT_TRUE(sync->keywords.empty());

  // A bad entry fails the sync, but only after the domain rules were replaced.
  clock->advance(30);
  service.script("/blocklist", {{200, R"({"keywords": [{"keyword": "casino"}, {"rule": "Gambling"}],
                                          "domainRules": [{"name": "Social", "hosts": ["social.example"]}]})"}});
  EXPECT_FALSE(client->fetch_custom_keywords());
  EXPECT_EQ(logs.count("blocklist sync failed (using last known list): an entry has no keyword"), 1);
  EXPECT_EQ(client->domain_rules[0]["name"], "Social");
  EXPECT_EQ(client->domain_rules_at, clock->monotonic());
}

TEST_F(RequestsTest, CheckInsCarryAFreshPlace) {
  service.script("/emotions", {{201, R"({"id": "em-9"})"}});
  location->fix = LocationFix{52.37, 4.89, 25};
  struct Case {
    double age;
    bool place;
  } cases[] = {{600, true}, {900, true}, {1000, false}};
  for (const auto& c : cases) {
    location->age = c.age;
    EXPECT_EQ(client->submit_emotion("break", {"tired"}, std::nullopt, "m-1", "long day"), "em-9");
    Json body = last("/emotions").json();
    ASSERT_EQ(body.contains("place"), c.place) << c.age;
    if (c.place) {
      // The fix's accuracy goes as a number with the source "device".
      EXPECT_EQ(body["place"], Json({{"lat", 52.37}, {"lng", 4.89}, {"accuracyM", 25.0},
                                     {"source", "device"}}));
    }
  }
  location->fix.reset();
  EXPECT_FALSE(client->current_place());

  service.script("/emotions", {{201, R"({"ok": true})"}});
  // A 201 without an id gives no check-in id.
  EXPECT_EQ(client->submit_emotion("break", {}, {}, {}, {}), std::nullopt);
}

TEST_F(RequestsTest, CheckInClaimAsksOnlyWhenTold) {
  // Only a JSON true under ask counts; a missing key or the text "yes" does not.
  const std::pair<std::string, bool> cases[] = {
      {R"({"ask": true})", true}, {R"({"ask": false})", false}, {"{}", false}, {R"({"ask": "yes"})", false}};
  for (const auto& [reply, ask] : cases) {
    service.script("/emotions/prompt", {{200, reply}});
    EXPECT_EQ(client->claim_checkin(), ask) << reply;
  }
}

TEST_F(RequestsTest, DomainAttemptOutcomes) {
  using Outcome = DomainAttempt::Outcome;
  struct Case {
    testing::ScriptedService::Answer answer;
    Outcome outcome;
    std::string line;  // empty: nothing logged
  } cases[] = {
      {{200, R"({"rule": "Gambling", "id": "inf-1", "cooldownSeconds": 45})"}, Outcome::Taken, ""},
      {{200, R"({"replay": true})"}, Outcome::Taken, ""},
      {{400, "{}"}, Outcome::Refused, "Domain attempt not accepted: HTTP 400"},
      {{401, "{}"}, Outcome::Refused, "Domain attempt not accepted: HTTP 401"},
      {{403, "{}"}, Outcome::Refused, "Domain attempt not accepted: HTTP 403"},
      {{409, "{}"}, Outcome::Refused, "Domain attempt not accepted: HTTP 409"},
      {{429, "{}"}, Outcome::Pending, "Domain attempt pending: HTTP 429"},
      {{500, "{}"}, Outcome::Pending, "Domain attempt pending: HTTP 500"},
      {{200, "<html>"}, Outcome::Pending, "Domain attempt pending: reply is not JSON"},
  };
  const Json event = {{"eventId", "ev-1"}, {"hostname", "casino.example"}};
  for (const auto& c : cases) {
    logs.clear();
    service.script("/infractions/domain", {c.answer});
    DomainAttempt attempt = client->report_blocked_domain(event);
    EXPECT_EQ(attempt.outcome, c.outcome) << c.answer.status << " " << c.answer.body;
    // Only a taken attempt carries the reply.
    EXPECT_EQ(attempt.reply.has_value(), c.outcome == Outcome::Taken);
    EXPECT_EQ(logs.lines(), c.line.empty() ? std::vector<std::string>{}
                                           : std::vector<std::string>{c.line});
  }
  // No reply at all is pending as well.
  EXPECT_EQ(unreachable_client()->report_blocked_domain(event).outcome, Outcome::Pending);
}

TEST_F(RequestsTest, BackgroundRequestsRunOnNamedThreads) {
  service.script("/devices/blocking", {{200, "{}"}});
  std::string thread_name;
  client->in_background("block-report", [&](ServerClient& c) {
    char name[16] = {0};
    // The 16-byte buffer fits a Linux thread name, at most 15 characters plus the terminator.
    pthread_getname_np(pthread_self(), name, sizeof name);
    thread_name = name;
    c.report_blocking(30, "keyword");
  });
  // An exception in the work is caught and logged as the thread's name followed by "failed:" and
  // the message.
  client->in_background("appeal", [](ServerClient&) { throw std::runtime_error("page gone"); });
  // Waits for both jobs so that the checks below see what they did.
  client->await_background();
  EXPECT_EQ(thread_name, "block-report");
  EXPECT_EQ(last("/devices/blocking").json()["seconds"], 30);
  EXPECT_EQ(logs.count("appeal failed: page gone"), 1);

  // Destroying the client waits for the requests still running.
  client->in_background("block-clear", [](ServerClient& c) { c.clear_blocking(); });
  client.reset();
  // The clear is found only because reset waited for it.
  EXPECT_EQ(last("/devices/blocking").json(), Json({{"clear", true}}));
}

// Writes whose order matters share a stream: one worker, named after the
// stream, runs them in turn; a failed one is logged and the next still goes.
TEST_F(RequestsTest, OrderedStreamRunsInTurnPastAFailure) {
  std::promise<void> go;
  // The shared future holds the first job until the second is queued, so in_order has to return
  // without running its work.
  std::shared_future<void> started = go.get_future().share();
  std::vector<std::string> ran;  // written by the stream's one worker only
  client->in_order("cover-reports", [started, &ran](ServerClient&) {
    started.wait();  // in_order never waits for this
    ran.push_back("first");
    throw std::runtime_error("service went away");
  });
  client->in_order("cover-reports", [&ran](ServerClient&) {
    char name[16] = {0};
    pthread_getname_np(pthread_self(), name, sizeof name);
    ran.push_back(std::string("second on ") + name);
  });
  // Releasing the first job lets the stream run it, then the second, on the same worker.
  go.set_value();
  client->await_background();
  // The first job's throw did not stop the second, which ran on the thread named after the stream.
  EXPECT_EQ(ran, (std::vector<std::string>{"first", "second on cover-reports"}));
  EXPECT_EQ(logs.count("cover-reports failed: service went away"), 1);
}

}  // namespace
}  // namespace orbitkeeper
