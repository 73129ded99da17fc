#include "agent/service/service_replies.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/json_text.h"

namespace orbitkeeper {

namespace {

// The member, or nullptr when obj is no map or lacks the key.
const Json* member(const Json& obj, const char* key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

std::optional<Json> member_map(const Json& obj, const char* key) {
  const Json* value = member(obj, key);
  if (!value || !value->is_object()) return std::nullopt;
  return *value;
}

// The whole seconds of a break's secondsRemaining: a number has its fraction
// dropped; text counts only when it is a whole number; anything else is 0,
// which means no break.
long long whole_seconds(const Json& value) {
  if (value.is_number()) {
    double seconds = value.get<double>();
    if (!std::isfinite(seconds)) return 0;
    return static_cast<long long>(std::clamp(std::trunc(seconds), -1e12, 1e12));
  }
  if (!value.is_string()) return 0;
  const std::string& text = value.get_ref<const std::string&>();
  std::size_t start = text.find_first_not_of(" \t");
  std::size_t end = text.find_last_not_of(" \t");
  if (start == std::string::npos) return 0;
  std::string digits = text.substr(start, end - start + 1);
  std::size_t first = digits[0] == '-' || digits[0] == '+' ? 1 : 0;
  if (first == digits.size() || digits.size() - first > 12) return 0;
  if (digits.find_first_not_of("0123456789", first) != std::string::npos) return 0;
  return std::strtoll(digits.c_str(), nullptr, 10);
}

Nullable<ForcedBreak> forced_break_of(const Json& reply) {
  const Json* announced = member(reply, "break");
  if (!announced) return std::nullopt;
  const Json* remaining = member(*announced, "secondsRemaining");
  const long long seconds = remaining ? whole_seconds(*remaining) : 0;
  if (seconds <= 0) return std::optional<ForcedBreak>();
  return ForcedBreak{seconds, json_string(*announced, "message").value_or("")};
}

// An empty map or anything but a map means no mission.
std::optional<Json> mission_value(const Json& value) {
  if (value.is_object() && !value.empty()) return value;
  return std::nullopt;
}

WarningNotice warning_of(const Json& warning) {
  WarningNotice notice;
  notice.tier = json_string(warning, "tier");
  if (const Json* zone = member(warning, "zoneId"); zone && !zone->is_null()) {
    notice.zone_id = json_text(*zone);
  }
  notice.line = json_text(warning, "line");
  notice.message = json_text(warning, "message");
  notice.plan = json_text(warning, "plan");
  notice.invites_journal =
      json_string(warning, "invite") == "journal" || json_bool(warning, "onMission") == true;
  notice.offers_mission = json_bool(warning, "offerMission") != false;
  const Json* reasons = member(warning, "reasons");
  if (!reasons || reasons->is_null()) reasons = member(warning, "factors");
  if (reasons) notice.reasons = *reasons;
  return notice;
}

std::vector<RuleAlert> rule_alerts_of(const Json& reply) {
  std::vector<RuleAlert> alerts;
  const Json* list = member(reply, "ruleAlerts");
  if (!list || !list->is_array()) return alerts;
  for (const Json& alert : *list) {
    if (!alert.is_object()) continue;
    alerts.push_back({json_text(alert, "title"), json_text(alert, "body"), json_text(alert, "id"),
                      json_text(alert, "ruleId"), json_text(alert, "state"),
                      json_text(alert, "link")});
  }
  return alerts;
}

// Numbers from the service as written: 5 as "5", 2.5 as "2.5".
std::string number_text(const Json& value) {
  if (value.is_number_float()) {
    double number = value.get<double>();
    if (number == std::floor(number)) return std::to_string(static_cast<long long>(number));
  }
  return value.is_string() ? value.get<std::string>() : value.dump();
}

std::optional<std::string> written_number(const Json& obj, const char* key) {
  const Json* value = member(obj, key);
  if (!value || value->is_null()) return std::nullopt;
  return number_text(*value);
}

LimitWarning limit_warning_of(const Json& warning) {
  LimitWarning limit;
  limit.rule = json_string(warning, "rule").value_or("");
  limit.threshold = written_number(warning, "thresholdSeconds");
  limit.minutes_left = written_number(warning, "minutesLeft");
  limit.minutes_left_number = json_number(warning, "minutesLeft");
  return limit;
}

}  // namespace

BreakNews decode_break_news(const Json& reply) {
  BreakNews news;
  if (std::optional<Json> meter = member_map(reply, "meter")) {
    news.meter.count = json_number(*meter, "count").value_or(0);
    news.meter.warn = json_bool(*meter, "warn") == true;
  }
  news.forced_break = forced_break_of(reply);
  return news;
}

ReplyNews decode_reply_news(const Json& reply) {
  ReplyNews news;
  static_cast<BreakNews&>(news) = decode_break_news(reply);
  news.status = json_string(reply, "status");
  news.settings = member_map(reply, "settings");
  if (const Json* active = member(reply, "everyUseMissionActive")) {
    news.every_use_mission_active = json_truth(*active);
  }
  if (const Json* needed = member(reply, "judgingNeeded")) news.judging_needed = json_truth(*needed);
  news.example_session_mission = member_map(reply, "exampleSessionMission");
  if (json_has(reply, "resumableMission")) {
    news.resumable_mission = member_map(reply, "resumableMission");
  }
  if (const Json* mission = member(reply, "mission")) news.mission = mission_value(*mission);
  if (const Json* warning = member(reply, "warning")) news.warning = warning_of(*warning);
  if (const Json* due = member(reply, "checkinDue")) news.checkin_due = json_truth(*due);
  news.rule_alerts = rule_alerts_of(reply);
  if (const Json* notices = member(reply, "notifications")) news.notifications = *notices;
  return news;
}

Verdict decode_verdict(const Json& reply) {
  Verdict verdict;
  static_cast<ReplyNews&>(verdict) = decode_reply_news(reply);
  verdict.empty = !reply.is_object() || reply.empty();
  verdict.needs_vision = json_bool(reply, "needsVision") == true;
  std::optional<std::string> permit = json_string(reply, "visionPermit");
  if (verdict.needs_vision && permit && !permit->empty()) verdict.vision_permit = permit;
  verdict.via = json_string(reply, "via");
  verdict.rule = json_string(reply, "rule");
  verdict.keyword = json_string(reply, "keyword");
  verdict.activity = json_string(reply, "activity");
  verdict.id = json_string(reply, "id");
  verdict.reason = json_string(reply, "reason");
  if (std::optional<Json> mission = member_map(reply, "mission")) {
    verdict.strayed = json_bool(*mission, "strayed") == true;
    verdict.mission_title = json_string(*mission, "title").value_or("");
  }
  if (std::optional<Json> limit = member_map(reply, "limitWarning")) {
    verdict.limit_warning = limit_warning_of(*limit);
  }
  verdict.text_vocab_epoch = json_string(reply, "textVocabEpoch");
  verdict.model = json_string(reply, "model");
  return verdict;
}

DomainVerdict decode_domain_verdict(const Json& reply) {
  DomainVerdict verdict;
  static_cast<ReplyNews&>(verdict) = decode_reply_news(reply);
  verdict.replay = json_bool(reply, "replay") == true;
  verdict.rule = json_string(reply, "rule");
  verdict.id = json_string(reply, "id");
  verdict.cooldown_seconds = json_number(reply, "cooldownSeconds");
  return verdict;
}

AppealVerdict decode_appeal_verdict(const Json& reply) {
  return {json_bool(reply, "accepted") == true, json_string(reply, "reasoning").value_or(""),
          json_string(reply, "note").value_or("")};
}

ReplyNews mission_news(const Json& mission) {
  ReplyNews news;
  news.mission = mission_value(mission);
  return news;
}

}  // namespace orbitkeeper
