/*
 * Checks how the service-reply decoders turn a parsed JSON reply into typed news and verdicts.
 * Each test holds a table of reply texts and the fields they must decode to. The loop parses each
 * text, decodes it and compares field by field, and it streams the reply text into every failure
 * so the failing row is named. The rows fix three rules: which replies keep "absent", "null" and
 * "a value" apart, which wrong-typed values fall back to defaults, and which numbers or strings
 * are coerced.
 */
#include "agent/service/service_replies.h"

#include <gtest/gtest.h>

namespace orbitkeeper {
namespace {

// `.value()` throws on text that does not parse, so a typo in a table literal fails the test at
// once instead of being decoded as some fallback.
Json parsed(const std::string& text) { return parse_json(text).value(); }

// Absent, null and a value are three different answers for a break.
TEST(ServiceReplies, ForcedBreak) {
  // `forced_break` is an optional of an optional. The outer layer says the reply mentioned a break
  // at all, even as null or junk. The inner layer holds a break that is actually running.
  struct Case {
    const char* reply;
    bool said;  // the reply says anything about a break
    // Seconds are truncated, not rounded. 599.9 reads 599, 0.9 reads 0, and 0 or -5 mean no
    // running break. The padded string " 600 " reads 600, while "600s" and `true` are refused.
    std::optional<long long> seconds;  // a break runs, for that long
    // The message stays empty when the field is not a string, as with 7.
    std::string message;
  } cases[] = {
      {R"({})", false, std::nullopt, ""},
      {R"({"break": null})", true, std::nullopt, ""},
      {R"({"break": "soon"})", true, std::nullopt, ""},
      {R"({"break": {"message": "Rest"}})", true, std::nullopt, ""},
      {R"({"break": {"secondsRemaining": 0}})", true, std::nullopt, ""},
      {R"({"break": {"secondsRemaining": -5}})", true, std::nullopt, ""},
      {R"({"break": {"secondsRemaining": 0.9}})", true, std::nullopt, ""},
      {R"({"break": {"secondsRemaining": 599.9, "message": "Rest"}})", true, 599, "Rest"},
      {R"({"break": {"secondsRemaining": " 600 ", "message": 7}})", true, 600, ""},
      {R"({"break": {"secondsRemaining": "600s"}})", true, std::nullopt, ""},
      {R"({"break": {"secondsRemaining": true}})", true, std::nullopt, ""},
  };
  for (const auto& c : cases) {
    BreakNews news = decode_break_news(parsed(c.reply));
    ASSERT_EQ(news.forced_break.has_value(), c.said) << c.reply;
    if (!c.said) continue;
    ASSERT_EQ(news.forced_break->has_value(), c.seconds.has_value()) << c.reply;
    if (!c.seconds) continue;
    EXPECT_EQ((*news.forced_break)->seconds_remaining, *c.seconds) << c.reply;
    EXPECT_EQ((*news.forced_break)->message, c.message) << c.reply;
  }
}

// `Nullable<Json>` is nullopt when the key is absent, and an empty inner optional when the key
// says "no mission". The rows show an asymmetry: an empty object reads as no mission, yet it is
// kept as a resumable mission. A string or a number reads as none for both keys.
TEST(ServiceReplies, MissionsKeepAbsentApartFromNone) {
  const Json essay = {{"id", "m-1"}, {"title", "Essay"}};
  struct Case {
    const char* reply;
    Nullable<Json> mission;
    Nullable<Json> resumable;
  } cases[] = {
      {R"({})", std::nullopt, std::nullopt},
      {R"({"mission": null, "resumableMission": null})", std::optional<Json>(),
       std::optional<Json>()},
      {R"({"mission": {}, "resumableMission": {}})", std::optional<Json>(),
       std::optional<Json>(Json::object())},
      {R"({"mission": "m-1", "resumableMission": 3})", std::optional<Json>(),
       std::optional<Json>()},
      {R"({"mission": {"id": "m-1", "title": "Essay"},
           "resumableMission": {"id": "m-1", "title": "Essay"}})",
       std::optional<Json>(essay), std::optional<Json>(essay)},
  };
  for (const auto& c : cases) {
    ReplyNews news = decode_reply_news(parsed(c.reply));
    EXPECT_EQ(news.mission, c.mission) << c.reply;
    EXPECT_EQ(news.resumable_mission, c.resumable) << c.reply;
  }
  // `mission_news` applies the same rule directly, so an empty object yields the present-but-none
  // form, not an empty Json.
  EXPECT_EQ(mission_news(essay).mission, Nullable<Json>(essay));
  EXPECT_EQ(mission_news(Json::object()).mission, Nullable<Json>(std::optional<Json>()));
}

// Flags are read by JSON truthiness. Null, 0, "", [] and {} are false, but "no" and [0] are true
// because they are non-empty. An absent judgingNeeded stays unknown (nullopt), while an absent
// checkinDue just reads false.
TEST(ServiceReplies, FlagsReadByTruth) {
  struct Case {
    const char* reply;
    std::optional<bool> judging_needed;
    bool checkin_due;
  } cases[] = {
      {R"({})", std::nullopt, false},
      {R"({"judgingNeeded": null, "checkinDue": null})", false, false},
      {R"({"judgingNeeded": 0, "checkinDue": ""})", false, false},
      {R"({"judgingNeeded": [], "checkinDue": {}})", false, false},
      {R"({"judgingNeeded": "no", "checkinDue": 1})", true, true},
      {R"({"judgingNeeded": true, "checkinDue": [0]})", true, true},
  };
  for (const auto& c : cases) {
    ReplyNews news = decode_reply_news(parsed(c.reply));
    EXPECT_EQ(news.judging_needed, c.judging_needed) << c.reply;
    EXPECT_EQ(news.checkin_due, c.checkin_due) << c.reply;
  }
}

// Here the rules are stricter than for the flags and break seconds. The meter count "3" is not
// coerced and reads 0, and warn "yes" is not truthy and reads false. A `ruleAlerts` object where a
// list belongs reads as an empty list.
TEST(ServiceReplies, WrongTypesReadAsTheirFallbacks) {
  ReplyNews news = decode_reply_news(parsed(
      R"({"status": 5, "settings": "all", "meter": {"count": "3", "warn": "yes"},
          "exampleSessionMission": [1], "ruleAlerts": {"title": "t"}})"));
  EXPECT_FALSE(news.status);
  EXPECT_FALSE(news.settings);
  EXPECT_EQ(news.meter.count, 0);
  EXPECT_FALSE(news.meter.warn);
  EXPECT_FALSE(news.example_session_mission);
  EXPECT_TRUE(news.rule_alerts.empty());

  ReplyNews meter = decode_reply_news(parsed(R"({"meter": {"count": 2, "warn": true}})"));
  EXPECT_EQ(meter.meter.count, 2);
  EXPECT_TRUE(meter.meter.warn);
  // Whatever is not a reply object says nothing at all.
  for (const char* text : {"null", "[1, 2]", "\"text\"", "7"}) {
    Verdict verdict = decode_verdict(parsed(text));
    EXPECT_TRUE(verdict.empty) << text;
    EXPECT_FALSE(verdict.status || verdict.mission || verdict.forced_break || verdict.warning)
        << text;
  }
}

// The rows show that tier must be a string. zoneId and line are rendered as text, so 4 becomes "4"
// and 12 becomes "12". Either invite "journal" or onMission true sets `invites_journal`.
// offerMission defaults to true, and only a literal false clears it; the string "false" does not.
// Null reasons fall back to the `factors` list, while an object in reasons is kept as it is.
TEST(ServiceReplies, Warning) {
  struct Case {
    const char* reply;
    bool present;
    std::optional<std::string> tier, zone;
    std::string line;
    bool journal, offers_mission;
    std::optional<Json> reasons;
  } cases[] = {
      {R"({})", false, std::nullopt, std::nullopt, "", false, true, std::nullopt},
      {R"({"warning": null})", true, std::nullopt, std::nullopt, "", false, true, std::nullopt},
      {R"({"warning": {"tier": 3, "zoneId": null, "line": 12}})", true, std::nullopt,
       std::nullopt, "12", false, true, std::nullopt},
      {R"({"warning": {"tier": "high", "zoneId": 4, "invite": "journal", "offerMission": false,
           "reasons": null, "factors": ["late"]}})",
       true, "high", "4", "", true, false, Json{"late"}},
      {R"({"warning": {"tier": "high", "onMission": true, "offerMission": "false",
           "reasons": {"top": ["x"]}, "factors": ["late"]}})",
       true, "high", std::nullopt, "", true, true, Json{{"top", {"x"}}}},
  };
  for (const auto& c : cases) {
    ReplyNews news = decode_reply_news(parsed(c.reply));
    ASSERT_EQ(news.warning.has_value(), c.present) << c.reply;
    if (!c.present) continue;
    EXPECT_EQ(news.warning->tier, c.tier) << c.reply;
    EXPECT_EQ(news.warning->zone_id, c.zone) << c.reply;
    EXPECT_EQ(news.warning->line, c.line) << c.reply;
    EXPECT_EQ(news.warning->invites_journal, c.journal) << c.reply;
    EXPECT_EQ(news.warning->offers_mission, c.offers_mission) << c.reply;
    EXPECT_EQ(news.warning->reasons, c.reasons) << c.reply;
  }
}

// The permit is kept only when needsVision is the literal true and visionPermit is a non-empty
// string. A top-level array yields no permit either.
TEST(ServiceReplies, VisionPermitOnlyANonEmptyPermitWithNeedsVision) {
  struct Case {
    const char* reply;
    std::optional<std::string> permit;
  } cases[] = {
      {R"({"needsVision": true, "visionPermit": "p-1"})", "p-1"},
      {R"({"needsVision": true, "visionPermit": ""})", std::nullopt},
      {R"({"needsVision": false, "visionPermit": "p-1"})", std::nullopt},
      {R"({"visionPermit": "p-1"})", std::nullopt},
      {R"({"needsVision": true})", std::nullopt},
      {R"({"needsVision": "true", "visionPermit": "p-1"})", std::nullopt},
      {R"({"needsVision": true, "visionPermit": 7})", std::nullopt},
      {R"(["needsVision"])", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(decode_verdict(parsed(c.reply)).vision_permit, c.permit) << c.reply;
  }
}

// `strayed` needs the literal true, and a title that is not a string reads as empty. A null
// mission gives neither.
TEST(ServiceReplies, StrayingFromTheMission) {
  struct Case {
    const char* reply;
    bool strayed;
    std::string title;
  } cases[] = {
      {R"({"mission": {"strayed": true, "title": "Essay"}})", true, "Essay"},
      {R"({"mission": {"strayed": "true", "title": "Essay"}})", false, "Essay"},
      {R"({"mission": {"strayed": true, "title": 4}})", true, ""},
      {R"({"mission": null})", false, ""},
  };
  for (const auto& c : cases) {
    Verdict verdict = decode_verdict(parsed(c.reply));
    EXPECT_EQ(verdict.strayed, c.strayed) << c.reply;
    EXPECT_EQ(verdict.mission_title, c.title) << c.reply;
  }
}

// Limit numbers keep the text they were written with, after number formatting, so 5.0 becomes "5".
// `minutes_left_number` is set only from a JSON number; "1" gives text but no number. Unlike
// `warning`, a null limitWarning counts as absent.
TEST(ServiceReplies, LimitWarningNumbersAsWritten) {
  struct Case {
    const char* reply;
    bool present;
    std::string rule;
    std::optional<std::string> threshold, minutes;
    std::optional<double> minutes_number;
  } cases[] = {
      {R"({"limitWarning": null})", false, "", std::nullopt, std::nullopt, std::nullopt},
      {R"({"limitWarning": {"rule": "Games", "thresholdSeconds": 300, "minutesLeft": 5.0}})",
       true, "Games", "300", "5", 5.0},
      {R"({"limitWarning": {"rule": 1, "thresholdSeconds": "300", "minutesLeft": 2.5}})", true,
       "", "300", "2.5", 2.5},
      {R"({"limitWarning": {"thresholdSeconds": null, "minutesLeft": "1"}})", true, "",
       std::nullopt, "1", std::nullopt},
  };
  for (const auto& c : cases) {
    Verdict verdict = decode_verdict(parsed(c.reply));
    ASSERT_EQ(verdict.limit_warning.has_value(), c.present) << c.reply;
    if (!c.present) continue;
    EXPECT_EQ(verdict.limit_warning->rule, c.rule) << c.reply;
    EXPECT_EQ(verdict.limit_warning->threshold, c.threshold) << c.reply;
    EXPECT_EQ(verdict.limit_warning->minutes_left, c.minutes) << c.reply;
    EXPECT_EQ(verdict.limit_warning->minutes_left_number, c.minutes_number) << c.reply;
  }
}

// Only the literal true accepts an appeal, and non-string reasoning reads empty. In the domain
// verdict, replay 1 reads false and the string cooldown "45" is dropped, while the nested meter
// count still decodes.
TEST(ServiceReplies, AppealAndDomainVerdicts) {
  AppealVerdict accepted =
      decode_appeal_verdict(parsed(R"({"accepted": true, "reasoning": "Fair.", "note": "n"})"));
  EXPECT_TRUE(accepted.accepted);
  EXPECT_EQ(accepted.reasoning, "Fair.");
  EXPECT_EQ(accepted.note, "n");
  AppealVerdict odd = decode_appeal_verdict(parsed(R"({"accepted": "true", "reasoning": 1})"));
  EXPECT_FALSE(odd.accepted) << "only true accepts";
  EXPECT_EQ(odd.reasoning, "");

  DomainVerdict domain = decode_domain_verdict(
      parsed(R"({"status": "DOMAIN_DETECT", "rule": "Gambling", "cooldownSeconds": "45",
                 "replay": 1, "meter": {"count": 2}})"));
  EXPECT_FALSE(domain.replay);
  EXPECT_EQ(domain.rule, "Gambling");
  EXPECT_FALSE(domain.cooldown_seconds);
  EXPECT_EQ(domain.status, "DOMAIN_DETECT");
  EXPECT_EQ(domain.meter.count, 2);
}

}  // namespace
}  // namespace orbitkeeper
