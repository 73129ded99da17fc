// Warnings the service sends with its replies: the ambient tier tints the
// tray, the high tier raises a warning card.

#include "agent/covers/pages/card_page.h"
#include "agent/covers/pages/line_banks.h"
#include "agent/monitor/cards.h"
#include "agent/monitor/monitor.h"
#include "common/json_text.h"
#include "common/text/unicode_text.h"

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

void Cards::set_warning_tint(bool on) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (on == tint_on_) return;
    tint_on_ = on;
  }
  std::shared_ptr<TrayPort> tray = hooks_.tray();
  if (!tray) return;
  try {
    tray->set_warning_tint(on);
  } catch (...) {
    // The tint is a hint; the tray's failures never reach the reply's handling.
  }
}

bool Monitor::zone_offers_mission(const std::optional<std::string>& zone_id) const {
  if (!zone_id) return true;
  const Json settings = this->settings();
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

void Cards::note_warning(const WarningNotice& warning) {
  const std::optional<std::string>& tier = warning.tier;
  set_warning_tint(tier == "ambient");
  if (tier != "high") return;

  const std::optional<std::string>& zone = warning.zone_id;
  const std::string& service_line = warning.line;
  std::optional<std::string> message = non_empty(trim(warning.message));
  std::optional<std::string> plan = non_empty(warning.plan);

  // A warning without any words of its own is remembered under the empty
  // headline, not under the bank line it would be shown with, so that it
  // raises its card once rather than once per bank line.
  std::string key = zone ? "zone" + *zone
                         : "line" + lead_of(plan, message, service_line);
  if (warning_shown(key)) return;
  // Held back, not forgotten: a later reply carrying it shows it then.
  if (hooks_.blocking() || card_showing()) return;
  claim_warning(key);

  bool journal = warning.invites_journal;
  bool offer_mission = hooks_.zone_offers_mission(zone) && warning.offers_mission;
  std::string detail = warning.reasons ? factors_text(*warning.reasons) : "";
  std::string line = service_line.empty() ? std::string(next_line(WARNING_LINES)) : service_line;
  raise_warning_card(line, detail, offer_mission, plan, message, journal, zone, key);
}

bool Cards::warning_shown(const std::string& key) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return warning_shown_.count(key) > 0;
}

bool Cards::claim_warning(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  return warning_shown_.insert(key).second;
}

void Cards::forget_warning(const std::string& key) {
  std::lock_guard<std::mutex> lock(mutex_);
  warning_shown_.erase(key);
}

}  // namespace orbitkeeper
