#include <cstdio>

#include "agent/covers/pages/line_banks.h"
#include "agent/monitor/zones.h"

namespace orbitkeeper {

namespace {

std::string zone_key(const std::string& id) { return "zone" + id; }

// The declared zones that count: none unless the feature is switched on.
Json declared_zones(const Json& settings) {
  auto feature = settings.find("warningZones");
  if (feature == settings.end() || !feature->is_object()) return Json::array();
  if (json_bool(*feature, "enabled") != true) return Json::array();
  auto zones = feature->find("zones");
  return zones != feature->end() && zones->is_array() ? *zones : Json::array();
}

std::string one_decimal(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", seconds);
  return text;
}

}  // namespace

Zones::Zones(ServerClient& server, std::shared_ptr<LocationSource> location,
             std::shared_ptr<Clock> clock, LogFn log, ZoneHooks hooks)
    : server_(server),
      location_(std::move(location)),
      clock_(std::move(clock)),
      log_(std::move(log)),
      hooks_(std::move(hooks)) {}

ActivationContext Zones::activation_context() {
  ActivationContext ctx;
  ctx.ssid = server_._last_ssid;
  ctx.tz_offset_minutes = server_.tz_offset_minutes();
  if (LocationSource* location = location_.get()) {
    // The cached fix only: asking for a new reading is the hold's business.
    std::optional<LocationReading> reading = location->reading();
    std::optional<double> age = location->fix_age();
    if (reading && age && *age <= LOCATION_MAX_AGE_SECONDS && location->fix_confirmed()) {
      ctx.location_trusted = true;
      ctx.lat = reading->fix.lat;
      ctx.lng = reading->fix.lng;
    }
  }
  return ctx;
}

void Zones::check_declared_zones() {
  const Json zones = declared_zones(hooks_.settings());
  if (zones.empty()) {
    inside_.clear();  // the fired keys stay: leaving is not judged without zones
    return;
  }
  ZonesState state = zones_state(zones, activation_context(), clock_->wall());
  // An undecidable zone keeps the membership it had, so a laptop opened
  // somewhere else neither fires the old place's zone nor re-arms it.
  std::set<std::string> now_inside = state.inside;
  for (const std::string& id : state.unknown) {
    if (inside_.count(id)) now_inside.insert(id);
  }
  std::set<std::string> entered;
  for (const std::string& id : now_inside) {
    if (!inside_.count(id)) entered.insert(id);
  }
  for (const std::string& id : inside_) {
    if (!now_inside.count(id)) hooks_.rearm_warning(zone_key(id));  // leaving re-arms
  }
  inside_ = now_inside;

  bool card_shown = false;
  for (const Json& zone : zones) {
    if (!zone.is_object()) continue;
    std::optional<std::string> id = zone_id_text(zone);
    // A zone fires once per entry, shown or not: one that came second in a
    // pass, or under a cover, waits for the next entry.
    if (!id || !entered.count(*id) || !hooks_.claim_warning(zone_key(*id))) continue;
    bool may_show = !card_shown && hooks_.screen_free();
    std::string kind = may_show ? "fired" : "suppressed";
    server_.in_background("warning-event", [kind, zone_id = *id](ServerClient& client) {
      client.post_warning_event(kind, zone_id, "high");
    });
    if (may_show) {
      show_zone_warning_card(zone);
      card_shown = true;
    }
  }
}

// A zone entered while a mission runs asks to journal what is stirring
// rather than to set a mission.
void Zones::show_zone_warning_card(const Json& zone) {
  std::optional<std::string> id = zone_id_text(zone);
  bool on_mission = hooks_.on_mission();
  std::string line(next_line(on_mission ? ON_MISSION_LINES : WARNING_LINES));
  std::optional<std::string> plan = json_string(zone, "plan");
  if (plan && plan->empty()) plan.reset();
  hooks_.raise_warning_card(line, json_string(zone, "label").value_or(""),
                            hooks_.zone_offers_mission(id), plan, std::nullopt, on_mission, id,
                            zone_key(id.value_or("")));
}

bool Zones::location_hold() {
  if (json_bool(hooks_.settings(), "locationScoped") != true) {
    hold_since_.reset();
    return false;
  }
  double now = clock_->monotonic();
  if (activation_context().location_trusted) {
    if (hold_since_) {
      log("Location acquired after " + one_decimal(now - *hold_since_) + "s — resuming scans.");
      hold_since_.reset();
    }
    return false;
  }
  if (!hold_since_) {
    hold_since_ = now;
    hold_ran_out_logged_ = false;
    log("No usable position and this account scopes rules by place — holding scans until a fix "
        "lands.");
  }
  // Asking for the current fix starts a background read when one is due, so
  // the hold is spent acquiring.
  if (location_) location_->current();
  if (now - *hold_since_ < LOCATION_HOLD_MAX_SECONDS) return true;
  // The bound counts from the start of the untrusted stretch: a new
  // invalidation inside a stretch that already ran out holds nothing.
  if (!hold_ran_out_logged_) {
    hold_ran_out_logged_ = true;
    log("Still no position after " + std::to_string(static_cast<int>(LOCATION_HOLD_MAX_SECONDS)) +
        "s — resuming scans. Rules scoped to a place stay unresolved until a fix lands; every "
        "other rule has been enforcing throughout.");
  }
  return false;
}

}  // namespace orbitkeeper
