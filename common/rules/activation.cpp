/*
 * Decides whether activation qualifiers hold at a given time and context. Each qualifier is a JSON
 * map with optional "schedule", "wifi" and "location" parts. qualifier_state checks them in that
 * order and is the single judge the public functions share. zones_state and zones_active walk
 * declared zones through each_zone. every_use_state applies the same judge to one activation's
 * qualifiers. Loose parsing helpers turn dashboard JSON (numbers or text, "HH:MM" times) into
 * values, and treat anything unparseable as missing or midnight rather than failing.
 */
#include "common/rules/activation.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

#include "common/geo/geofix.h"
#include "common/text/unicode_text.h"

namespace orbitkeeper {

namespace {

constexpr long long SECONDS_PER_DAY = 86400;
constexpr int THURSDAY = 4;  // 1 January 1970, day 0 of the epoch
// This is 1439, the default end of a window, so a schedule without "end" runs through the day's
// last minute inclusive.
constexpr int LAST_MINUTE_OF_DAY = 23 * 60 + 59;

// Only ASCII blanks are stripped here; text that is all blanks becomes an empty view.
std::string_view trim_ascii(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\f\v";
  auto begin = text.find_first_not_of(blanks);
  if (begin == std::string_view::npos) return {};
  auto end = text.find_last_not_of(blanks);
  return text.substr(begin, end - begin + 1);
}

// Payloads from the dashboard carry coordinates as numbers or as text; both
// count, anything else (and NaN) is missing.
std::optional<double> loose_number(const Json& value) {
  double number = NAN;
  if (value.is_number()) {
    number = value.get<double>();
  } else if (value.is_string()) {
    std::string_view text = trim_ascii(value.get_ref<const std::string&>());
    // std::from_chars refuses a leading '+', so one is removed by hand; a second sign after it, as
    // in "+-3", is refused rather than parsed.
    if (text.starts_with('+')) {
      text.remove_prefix(1);
      if (text.starts_with('+') || text.starts_with('-')) return std::nullopt;
    }
    if (text.empty()) return std::nullopt;
    // from_chars also accepts "inf" and "nan"; NaN is rejected just below. The end check refuses
    // trailing text, so "12m" is missing rather than 12.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  }
  if (std::isnan(number)) return std::nullopt;
  return number;
}

std::optional<double> loose_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it == obj.end() ? std::nullopt : loose_number(*it);
}

// The sign is split off before from_chars, so " -07 " parses as 7 and comes back as -7. An empty
// remainder is refused.
std::optional<long long> whole_number(std::string_view text) {
  text = trim_ascii(text);
  bool negative = text.starts_with('-');
  if (negative || text.starts_with('+')) text.remove_prefix(1);
  long long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return negative ? -value : value;
}

// "HH:MM" as minutes of the day; whatever follows a second colon is ignored,
// and text that does not parse counts as midnight.
long long minutes_of(const Json& schedule, const char* key, int fallback) {
  // An absent, null or empty value takes the fallback. Otherwise "7:30:15" gives 7 * 60 + 30 =
  // 450, while "7" with no colon and "a:b" both give 0. Hours and minutes are not range-checked.
  auto it = schedule.find(key);
  if (it == schedule.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty()))
    return fallback;
  // A non-string value such as the number 730 reads as midnight, not as the fallback.
  if (!it->is_string()) return 0;
  std::string_view text = it->get_ref<const std::string&>();
  auto colon = text.find(':');
  if (colon == std::string_view::npos) return 0;
  std::string_view rest = text.substr(colon + 1);
  auto hours = whole_number(text.substr(0, colon));
  auto minutes = whole_number(rest.substr(0, rest.find(':')));
  if (!hours || !minutes) return 0;
  return *hours * 60 + *minutes;
}

// A part counts when it is a map with something in it.
const Json* part_of(const Json& qualifier, const char* key) {
  auto it = qualifier.find(key);
  return it != qualifier.end() && it->is_object() && !it->empty() ? &*it : nullptr;
}

bool schedule_holds(const Json& schedule, const ActivationContext& ctx, double now_utc) {
  // Example: now_utc 90000 with tz_offset_minutes -120 gives local 82800, which is day 0
  // (Thursday, weekday 4) at minute 1380, 23:00.
  long long local = static_cast<long long>(std::floor(now_utc)) + ctx.tz_offset_minutes * 60LL;
  // C++ division truncates toward zero, so a negative local time is moved back one day. Local -60
  // gives day -1 (Wednesday, weekday 3) and minute (-60 + 86400) / 60 = 1439.
  long long day = local / SECONDS_PER_DAY - (local % SECONDS_PER_DAY < 0 ? 1 : 0);
  int weekday = static_cast<int>(((day + THURSDAY) % 7 + 7) % 7);  // 0 = Sunday
  long long minute = (local - day * SECONDS_PER_DAY) / 60;
  auto days = schedule.find("days");
  if (days != schedule.end() && days->is_array() && !days->empty()) {
    bool today = false;
    // Days compare numerically against 0 = Sunday, so 1 and 1.0 both mean Monday; entries that are
    // not numbers are ignored. An absent or empty list allows every day.
    for (const Json& d : *days) today = today || (d.is_number() && d.get<double>() == weekday);
    if (!today) return false;
  }
  long long start = minutes_of(schedule, "start", 0);
  long long end = minutes_of(schedule, "end", LAST_MINUTE_OF_DAY);
  // A window that ends before it starts crosses midnight; the day tested is
  // always the current local day, so its small hours belong to the new day.
  if (start <= end) return start <= minute && minute <= end;
  return minute >= start || minute <= end;
}

bool wifi_holds(const Json& wifi, const ActivationContext& ctx) {
  if (!ctx.ssid) return false;
  // The current name is trimmed and lower-cased, while configured names are only lower-cased
  // before the exact comparison. An unknown SSID fails every Wi-Fi part.
  const std::string current = to_lower(trim(*ctx.ssid));
  auto ssids = wifi.find("ssids");
  if (ssids == wifi.end() || !ssids->is_array()) return false;
  for (const Json& name : *ssids) {
    if (name.is_string() && to_lower(name.get<std::string>()) == current) return true;
  }
  return false;
}

bool usable(const std::optional<double>& coordinate) {
  return coordinate && !std::isnan(*coordinate);
}

bool place_holds(const Json& place, double lat, double lng, const ActivationContext& ctx) {
  if (!usable(ctx.lat) || !usable(ctx.lng)) return false;
  // A missing, non-numeric or NaN radius falls back to the default; the next line also replaces
  // zero and negatives.
  double radius = loose_member(place, "radiusM").value_or(DEFAULT_PLACE_RADIUS_M);
  if (!(radius > 0)) radius = DEFAULT_PLACE_RADIUS_M;
  return haversine_metres(*ctx.lat, *ctx.lng, lat, lng) <= radius;
}

// JSON truthiness: false, 0, "" and null are false, and arrays and maps are true only when
// non-empty. For example, archivedAt of 0 or "" leaves a zone live.
bool truthy(const Json& value) {
  if (value.is_null()) return false;
  if (value.is_boolean()) return value.get<bool>();
  if (value.is_number()) return value.get<double>() != 0;
  if (value.is_string()) return !value.get_ref<const std::string&>().empty();
  return !value.empty();
}

// The qualifiers of each zone that counts, by id, in list order.
void each_zone(const Json& zones,
               const std::function<void(const std::string&, const std::vector<const Json*>&)>& visit) {
  if (!zones.is_array()) return;
  for (const Json& zone : zones) {
    if (!zone.is_object()) continue;
    // Archived, id-less and non-map zones are skipped silently, and non-map entries in a qualifier
    // list are dropped.
    if (auto archived = zone.find("archivedAt"); archived != zone.end() && truthy(*archived)) continue;
    auto id = zone_id_text(zone);
    if (!id) continue;
    std::vector<const Json*> qualifiers;
    auto activation = zone.find("activation");
    if (activation != zone.end() && activation->is_object()) {
      auto list = activation->find("qualifiers");
      if (list != activation->end() && list->is_array()) {
        for (const Json& q : *list) {
          if (q.is_object()) qualifiers.push_back(&q);
        }
      }
    }
    if (!qualifiers.empty()) visit(*id, qualifiers);  // an always-on zone is never entered
  }
}

}  // namespace

std::optional<bool> qualifier_state(const Json& qualifier, const ActivationContext& ctx,
                                    double now_utc) {
  if (!qualifier.is_object()) return false;
  // Schedule and Wi-Fi are judged before location, so either one failing gives a firm false even
  // when the position is untrusted.
  if (const Json* s = part_of(qualifier, "schedule"); s && !schedule_holds(*s, ctx, now_utc)) return false;
  if (const Json* w = part_of(qualifier, "wifi"); w && !wifi_holds(*w, ctx)) return false;
  const Json* place = part_of(qualifier, "location");
  if (!place) return true;
  auto lat = loose_member(*place, "lat");
  auto lng = loose_member(*place, "lng");
  // A location part without both usable coordinates is false outright, never undecided, whatever
  // the trust.
  if (!lat || !lng) return false;
  if (!ctx.location_trusted) return std::nullopt;
  return place_holds(*place, *lat, *lng, ctx);
}

bool zone_qualifier_holds(const Json& qualifier, const ActivationContext& ctx, double now_utc) {
  // Forcing trust on a copy means qualifier_state cannot reach its nullopt return, so
  // value_or(false) only unwraps the result.
  ActivationContext face_value = ctx;
  face_value.location_trusted = true;
  return qualifier_state(qualifier, face_value, now_utc).value_or(false);
}

ZonesState zones_state(const Json& zones, const ActivationContext& ctx, double now_utc) {
  ZonesState state;
  // A zone goes to inside at its first holding qualifier and stops there, so it cannot also be
  // unknown. It is unknown only when none holds and at least one returned nullopt.
  each_zone(zones, [&](const std::string& id, const std::vector<const Json*>& qualifiers) {
    bool undecided = false;
    for (const Json* q : qualifiers) {
      std::optional<bool> holds = qualifier_state(*q, ctx, now_utc);
      if (holds == true) {
        state.inside.insert(id);
        return;
      }
      undecided = undecided || !holds;
    }
    if (undecided) state.unknown.insert(id);
  });
  return state;
}

std::set<std::string> zones_active(const Json& zones, const ActivationContext& ctx, double now_utc) {
  std::set<std::string> inside;
  each_zone(zones, [&](const std::string& id, const std::vector<const Json*>& qualifiers) {
    for (const Json* q : qualifiers) {
      if (zone_qualifier_holds(*q, ctx, now_utc)) {
        inside.insert(id);
        return;
      }
    }
  });
  return inside;
}

std::optional<bool> every_use_state(const Json& activation, const ActivationContext& ctx,
                                    double now_utc) {
  std::vector<const Json*> scoped;
  if (activation.is_object()) {
    auto list = activation.find("qualifiers");
    if (list != activation.end() && list->is_array()) {
      for (const Json& q : *list) {
        // Qualifiers whose parts are all empty or absent are dropped before the cap, so they never
        // use up one of the examined slots.
        if (q.is_object() && (part_of(q, "location") || part_of(q, "schedule") || part_of(q, "wifi")))
          scoped.push_back(&q);
      }
    }
  }
  // A non-map activation, or one with no scoped qualifier, counts as active.
  if (scoped.empty()) return true;
  bool undecided = false;
  // With seven scoped qualifiers, only indices 0 to 4 are judged; a sixth that would hold is never
  // reached.
  for (size_t i = 0; i < scoped.size() && i < EVERY_USE_MAX_QUALIFIERS; ++i) {
    std::optional<bool> holds = qualifier_state(*scoped[i], ctx, now_utc);
    if (holds == true) return true;
    undecided = undecided || !holds;
  }
  if (undecided) return std::nullopt;
  return false;
}

std::optional<std::string> zone_id_text(const Json& zone) {
  auto id = zone.find("id");
  if (id == zone.end()) return std::nullopt;
  if (id->is_string()) return id->get<std::string>();
  // A numeric id becomes its JSON text, so 42 and "42" name the same zone in the sets.
  if (id->is_number()) return id->dump();
  return std::nullopt;
}

}  // namespace orbitkeeper
