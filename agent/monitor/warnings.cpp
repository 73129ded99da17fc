// Warnings the service sends with its replies, the daily check-in nudge, and
// the check-in slot a cover spends before it shows its emotion row.

#include "agent/covers/pages/card_page.h"
#include "agent/covers/pages/line_banks.h"
#include "agent/monitor/monitor.h"
#include "common/text/unicode_text.h"
#include "common/json_text.h"

namespace orbitkeeper {

namespace {

std::optional<std::string> non_empty(std::string text) {
  if (text.empty()) return std::nullopt;
  return text;
}

std::string joined_items(const Json& list) {
  std::string out;
  for (const Json& item : list) {
    std::string text = json_text(item);
    if (text.empty()) continue;
    if (!out.empty()) out += " \u00b7 ";
    out += text;
  }
  return out;
}

}  // namespace

std::string factors_text(const Json& factors) {
  if (factors.is_array()) return joined_items(factors);
  if (factors.is_object()) {
    auto top = factors.find("top");
    if (top != factors.end() && top->is_array()) return joined_items(*top);
    std::string out;
    for (auto it = factors.begin(); it != factors.end(); ++it) {
      if (!out.empty()) out += " \u00b7 ";
      out += it.key() + ": " + json_text(it.value());
    }
    return out;
  }
  return json_text(factors);
}

void Monitor::set_warning_tint(bool on) {
  if (on == _warning_tint_on) return;
  _warning_tint_on = on;
  if (!tray) return;
  try {
    tray->set_warning_tint(on);
  } catch (...) {
    // The tint is a hint; the tray's failures never reach the reply's handling.
  }
}

bool Monitor::_zone_offers_mission(const std::optional<std::string>& zone_id) const {
  if (!zone_id) return true;
  auto feature = settings.find("warningZones");
  if (feature == settings.end() || !feature->is_object()) return true;
  auto zones = feature->find("zones");
  if (zones == feature->end() || !zones->is_array()) return true;
  for (const Json& zone : *zones) {
    if (!zone.is_object() || zone_id_text(zone) != zone_id) continue;
    auto actions = zone.find("actions");
    if (actions == zone.end() || !actions->is_object()) return true;
    auto mission = actions->find("mission");
    return mission == actions->end() || json_truth(*mission);
  }
  return true;
}

void Monitor::note_warning(const Json& warning) {
  std::optional<std::string> tier;
  if (warning.is_object()) tier = json_string(warning, "tier");
  set_warning_tint(tier == "ambient");
  if (tier != "high") return;

  std::optional<std::string> zone;
  if (auto it = warning.find("zoneId"); it != warning.end() && !it->is_null()) zone = json_text(*it);
  std::string service_line = warning.contains("line") ? json_text(warning["line"]) : "";
  std::optional<std::string> message =
      non_empty(trim(warning.contains("message") ? json_text(warning["message"]) : ""));
  std::optional<std::string> plan =
      non_empty(warning.contains("plan") ? json_text(warning["plan"]) : "");

  // A warning without any words of its own is remembered under the empty
  // headline, not under the bank line it would be shown with, so that it
  // raises its card once rather than once per bank line.
  std::string key = zone ? "zone" + *zone
                         : "line" + lead_of(plan, message, service_line);
  if (_warning_shown.count(key)) return;
  // Held back, not forgotten: a later reply carrying it shows it then.
  if (blocking || card_showing()) return;
  _warning_shown.insert(key);

  bool journal = json_string(warning, "invite") == "journal" || json_bool(warning, "onMission") == true;
  bool offer_mission = _zone_offers_mission(zone) && json_bool(warning, "offerMission") != false;
  auto reasons = warning.find("reasons");
  if (reasons == warning.end() || reasons->is_null()) reasons = warning.find("factors");
  std::string detail = reasons == warning.end() ? "" : factors_text(*reasons);
  std::string line = service_line.empty() ? std::string(next_line(WARNING_LINES)) : service_line;
  raise_warning_card(line, detail, offer_mission, plan, message, journal, zone, key);
}

void Monitor::note_checkin_due(const Json& reply) {
  auto due = reply.find("checkinDue");
  if (due == reply.end() || !json_truth(*due)) return;
  std::string today = local_date(clock_->wall());
  if (_checkin_notified_on == today) return;
  // Stored first: a nudge that cannot be shown is not tried again that day.
  _checkin_notified_on = today;
  std::string failure;
  if (!notifier_ || !notifier_->available()) {
    failure = "notifications are unavailable";
  } else if (auto refused = notifier_->show("How's your goal going?", "Check in now.",
                                             server.base_url + "/app#goaltracking")) {
    failure = *refused;
  }
  if (!failure.empty()) log("check-in nudge not shown (continuing): " + failure);
}

void Monitor::begin_checkin_claim(const std::string& asked_surface) {
  const std::string surface = asked_surface.empty() ? "cover" : asked_surface;
  // A page whose cover is already down would spend the account's slot on a
  // row nobody sees.
  if (surface == "session" ? !session_overlay->visible() : !blocking) return;
  std::uint64_t number;
  {
    std::lock_guard<std::mutex> lock(checkin_mutex_);
    auto known = checkin_claims_.find(surface);
    if (known != checkin_claims_.end()) {
      // Pending: the claim on the wire answers every copy. Refused: the row stays hidden.
      if (known->second.granted != true) return;
      number = 0;
    } else {
      number = ++claims_made_;
      checkin_claims_[surface] = CheckinClaim{std::nullopt, number};
    }
  }
  if (number == 0) {
    _reveal_checkin(surface);
    return;
  }
  server.in_background("checkin-claim", [this, surface, number](ServerClient& client) {
    bool granted = client.claim_checkin();
    {
      std::lock_guard<std::mutex> lock(checkin_mutex_);
      auto claim = checkin_claims_.find(surface);
      // The cover this claim was for has gone: its answer is no one's.
      if (claim == checkin_claims_.end() || claim->second.number != number) return;
      claim->second.granted = granted;
    }
    if (granted) _reveal_checkin(surface);
  });
}

void Monitor::forget_checkin_claim(const std::string& surface) {
  std::lock_guard<std::mutex> lock(checkin_mutex_);
  checkin_claims_.erase(surface.empty() ? "cover" : surface);
}

void Monitor::_reveal_checkin(const std::string& surface) {
  Shield& shield = surface == "session" ? *session_overlay : *block_overlay;
  shield.evaluate_js("window.checkinAllowed && window.checkinAllowed(true);");
}

}  // namespace orbitkeeper
