#pragma once
// The service's replies as the agent reads them, decoded once by the client.
// A field of the wrong type reads as its fallback (absent, empty, false),
// never as an error. Values the agent passes on without reading into (the
// settings, a mission, notifications, a warning's reasons) stay JSON.

#include <optional>
#include <string>
#include <vector>

#include "agent/service/nullable.h"
#include "common/json.h"

namespace orbitkeeper {

/// The service's count of recent blocks.
struct BlockMeter {
  double count = 0;   ///< blocks in the service's window; 0 when not a number
  bool warn = false;  ///< one more block starts a forced break
};

struct ForcedBreak {
  long long seconds_remaining = 0;  ///< always above 0
  std::string message;              ///< may be empty
};

/// The /logs/meter reply, and the break and meter every reply may carry.
struct BreakNews {
  BlockMeter meter;
  /// Absent: a known deadline stands. Null, not a map, or no positive whole
  /// seconds (a number, or text that is a whole number): no break runs.
  Nullable<ForcedBreak> forced_break;
};

/// One rule-change alert, its fields as text (empty when absent).
struct RuleAlert {
  std::string title;
  std::string body;
  std::string id;
  std::string rule_id;
  std::string state;
  std::string link;
};

/// The warning of a reply. Text fields hold the value as text (empty when
/// absent or null).
struct WarningNotice {
  std::optional<std::string> tier;  ///< "high", "ambient", ...; nullopt unless text
  std::optional<std::string> zone_id;  ///< nullopt when absent or null
  std::string line;
  std::string message;
  std::string plan;
  bool invites_journal = false;  ///< invite "journal", or onMission true
  bool offers_mission = true;    ///< false only for offerMission false
  /// reasons, or factors when reasons is absent or null; nullopt when neither is there.
  std::optional<Json> reasons;
};

/// The fields any reply may carry, which the Monitor folds in. Absent keys
/// change nothing.
struct ReplyNews : BreakNews {
  std::optional<std::string> status;  ///< a judgement's status, when the reply is one
  std::optional<Json> settings;       ///< only a map
  std::optional<bool> every_use_mission_active;
  std::optional<bool> judging_needed;
  std::optional<Json> example_session_mission;  ///< only a map
  Nullable<Json> resumable_mission;             ///< anything but a map is null
  Nullable<Json> mission;  ///< anything but a map with keys is null
  /// Present whenever the key is; a null warning is one without a tier.
  std::optional<WarningNotice> warning;
  bool checkin_due = false;
  std::vector<RuleAlert> rule_alerts;  ///< the maps among ruleAlerts
  std::optional<Json> notifications;   ///< passed to the notifier whole
};

/// A time budget running low.
struct LimitWarning {
  std::string rule;  ///< empty when absent
  /// thresholdSeconds and minutesLeft as written (5 as "5", 2.5 as "2.5");
  /// nullopt when absent or null.
  std::optional<std::string> threshold;
  std::optional<std::string> minutes_left;
  std::optional<double> minutes_left_number;  ///< when minutesLeft is a number
};

/// The reply to a classification (text triage or visual confirmation).
struct Verdict : ReplyNews {
  bool empty = false;  ///< the reply object had no keys at all
  bool needs_vision = false;
  /// The one-use permit: only with needsVision true and a non-empty text.
  std::optional<std::string> vision_permit;
  std::optional<std::string> via;
  std::optional<std::string> rule;
  std::optional<std::string> keyword;
  std::optional<std::string> activity;
  std::optional<std::string> id;
  std::optional<std::string> reason;
  bool strayed = false;       ///< the mission is a map whose strayed is true
  std::string mission_title;  ///< the mission's title, when text
  std::optional<LimitWarning> limit_warning;  ///< only a map
  std::optional<std::string> text_vocab_epoch;
  std::optional<std::string> model;
};

/// The reply to a blocked-domain report the service took.
struct DomainVerdict : ReplyNews {
  bool replay = false;  ///< the service had this event already
  std::optional<std::string> rule;
  std::optional<std::string> id;
  std::optional<double> cooldown_seconds;
};

/// The outcome of an appeal, or the service's refusal of it.
struct AppealVerdict {
  bool accepted = false;
  std::string reasoning;
  std::string note;
};

BreakNews decode_break_news(const Json& reply);
ReplyNews decode_reply_news(const Json& reply);
Verdict decode_verdict(const Json& reply);
DomainVerdict decode_domain_verdict(const Json& reply);
AppealVerdict decode_appeal_verdict(const Json& reply);

/// The news of a mission the agent started or resumed itself, folded as a
/// reply carrying only that mission would be.
ReplyNews mission_news(const Json& mission);

}  // namespace orbitkeeper
