#include "devserver/activation.h"

#include <cmath>
#include <cstdlib>
#include <ctime>

#include "devserver/handler.h"

namespace orbitkeeper::devserver {

namespace {

// A number, or text that parses as one; anything else (and NaN) is missing.
std::optional<double> loose_number(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  double v = NAN;
  if (it->is_number()) {
    v = it->get<double>();
  } else if (it->is_string()) {
    const std::string s = it->get<std::string>();
    char* end = nullptr;
    v = std::strtod(s.c_str(), &end);
    if (s.empty() || end == s.c_str() || *end != '\0') return std::nullopt;
  }
  if (std::isnan(v)) return std::nullopt;
  return v;
}

// HH:MM → minutes of the day; anything after a second colon is ignored and
// text that does not parse counts as midnight.
int minutes_of(const Json& schedule, const char* key, const char* fallback) {
  std::string text = fallback;
  auto it = schedule.find(key);
  if (it != schedule.end() && it->is_string() && !it->get<std::string>().empty())
    text = it->get<std::string>();
  int h = 0, m = 0;
  if (std::sscanf(text.c_str(), "%d:%d", &h, &m) != 2) return 0;
  return h * 60 + m;
}

bool schedule_holds(const Json& schedule, const ActivationContext& ctx, double now_utc) {
  auto local = static_cast<std::time_t>(std::floor(now_utc)) + ctx.tz_offset_minutes * 60;
  std::tm tm{};
  gmtime_r(&local, &tm);
  auto days = schedule.find("days");
  if (days != schedule.end() && days->is_array() && !days->empty()) {
    bool today = false;
    for (const auto& d : *days) today = today || (d.is_number_integer() && d.get<int>() == tm.tm_wday);
    if (!today) return false;
  }
  int m = tm.tm_hour * 60 + tm.tm_min;
  int s = minutes_of(schedule, "start", "00:00");
  int e = minutes_of(schedule, "end", "23:59");
  return s <= e ? (s <= m && m <= e) : (m >= s || m <= e);
}

bool wifi_holds(const Json& wifi, const ActivationContext& ctx) {
  if (!ctx.ssid) return false;
  std::string current = *ctx.ssid;
  auto b = current.find_first_not_of(" \t\r\n");
  auto e = current.find_last_not_of(" \t\r\n");
  current = b == std::string::npos ? "" : lower(current.substr(b, e - b + 1));
  auto ssids = wifi.find("ssids");
  if (ssids == wifi.end() || !ssids->is_array()) return false;
  for (const auto& s : *ssids)
    if (s.is_string() && lower(s.get<std::string>()) == current) return true;
  return false;
}

bool location_holds(const Json& place, const ActivationContext& ctx) {
  auto lat = loose_number(place, "lat"), lng = loose_number(place, "lng");
  if (!lat || !lng || !ctx.lat || !ctx.lng) return false;
  double radius = loose_number(place, "radiusM").value_or(200);
  if (!(radius > 0)) radius = 200;
  return haversine_m(*ctx.lat, *ctx.lng, *lat, *lng) <= radius;
}

}  // namespace

double haversine_m(double lat1, double lng1, double lat2, double lng2) {
  constexpr double R = 6371000.0, RAD = M_PI / 180.0;
  double dlat = (lat2 - lat1) * RAD, dlng = (lng2 - lng1) * RAD;
  double a = std::sin(dlat / 2) * std::sin(dlat / 2) +
             std::cos(lat1 * RAD) * std::cos(lat2 * RAD) * std::sin(dlng / 2) * std::sin(dlng / 2);
  return 2 * R * std::asin(std::min(1.0, std::sqrt(a)));
}

bool qualifier_holds(const Json& q, const ActivationContext& ctx, double now_utc) {
  if (!q.is_object()) return false;
  auto part = [&](const char* key) -> const Json* {
    auto it = q.find(key);
    return it != q.end() && it->is_object() ? &*it : nullptr;
  };
  if (auto s = part("schedule"); s && !schedule_holds(*s, ctx, now_utc)) return false;
  if (auto w = part("wifi"); w && !wifi_holds(*w, ctx)) return false;
  if (auto l = part("location"); l && !location_holds(*l, ctx)) return false;
  return true;
}

bool activation_holds(const Json& activation, const ActivationContext& ctx, double now_utc) {
  if (!activation.is_object()) return true;
  auto qs = activation.find("qualifiers");
  if (qs == activation.end() || !qs->is_array() || qs->empty()) return true;
  for (const auto& q : *qs)
    if (qualifier_holds(q, ctx, now_utc)) return true;
  return false;
}

std::string activation_summary(const Json& activation) {
  if (!activation.is_object() || !activation.contains("qualifiers") ||
      !activation["qualifiers"].is_array() || activation["qualifiers"].empty())
    return "always";
  static const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string out;
  for (const auto& q : activation["qualifiers"]) {
    if (!q.is_object()) continue;
    std::string part;
    if (q.contains("schedule") && q["schedule"].is_object()) {
      const Json& s = q["schedule"];
      if (s.contains("days") && s["days"].is_array())
        for (const auto& d : s["days"])
          if (d.is_number_integer() && d.get<int>() >= 0 && d.get<int>() <= 6)
            part += std::string(part.empty() ? "" : ",") + names[d.get<int>()];
      part += (part.empty() ? "" : " ") + s.value("start", std::string("00:00")) + "-" +
              s.value("end", std::string("23:59"));
    }
    if (q.contains("wifi") && q["wifi"].is_object()) part += (part.empty() ? "" : " ") + std::string("on Wi-Fi");
    if (q.contains("location") && q["location"].is_object()) {
      std::string label = q["location"].value("label", std::string("a place"));
      part += (part.empty() ? "at " : " at ") + label;
    }
    if (!part.empty()) out += (out.empty() ? "" : "; ") + part;
  }
  return out.empty() ? "always" : out;
}

ActivationContext context_from_json(const Json& stored) {
  ActivationContext ctx;
  if (!stored.is_object()) return ctx;
  if (stored.contains("ssid") && stored["ssid"].is_string()) ctx.ssid = stored["ssid"].get<std::string>();
  if (stored.contains("tzOffsetMinutes") && stored["tzOffsetMinutes"].is_number_integer())
    ctx.tz_offset_minutes = stored["tzOffsetMinutes"].get<int>();
  if (stored.contains("lat") && stored["lat"].is_number() && stored.contains("lng") &&
      stored["lng"].is_number()) {
    ctx.lat = stored["lat"].get<double>();
    ctx.lng = stored["lng"].get<double>();
  }
  return ctx;
}

}  // namespace orbitkeeper::devserver
