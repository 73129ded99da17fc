/*
 * Decides whether a rule's activation applies, renders it as short text, and rebuilds the device
 * context stored from a heartbeat. An activation holds when it lists no qualifiers, or when any
 * one of them holds under that context. Each qualifier is judged by zone_qualifier_holds.
 */
#include "devserver/activation.h"

#include <cmath>

namespace orbitkeeper::devserver {

bool activation_holds(const Json& activation, const ActivationContext& ctx, double now_utc) {
  // A non-object activation, null included, places no limit, so the rule counts as active.
  if (!activation.is_object()) return true;
  auto qs = activation.find("qualifiers");
  // An absent, non-array or empty list also means always, matching the summary's "always".
  if (qs == activation.end() || !qs->is_array() || qs->empty()) return true;
  // Qualifiers are alternatives: the first one that holds ends the search.
  for (const auto& q : *qs)
    if (zone_qualifier_holds(q, ctx, now_utc)) return true;
  return false;
}

std::string activation_summary(const Json& activation) {
  if (!activation.is_object() || !activation.contains("qualifiers") ||
      !activation["qualifiers"].is_array() || activation["qualifiers"].empty())
    return "always";
  static const char* names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  std::string out;
  // Each qualifier becomes one part, and parts are joined by "; ". For example, days [1,5] from
  // 09:00 to 17:00 plus Wi-Fi gives "Mon,Fri 09:00-17:00 on Wi-Fi".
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
  // An offset that is not a whole number of minutes counts as UTC.
  if (auto tz = json_number(stored, "tzOffsetMinutes"); tz && std::isfinite(*tz) && *tz == std::floor(*tz))
    ctx.tz_offset_minutes = static_cast<int>(*tz);
  auto lat = json_number(stored, "lat"), lng = json_number(stored, "lng");
  // A position needs both coordinates; with only one, neither is set and the location is not
  // marked trusted.
  if (lat && lng) {
    ctx.lat = lat;
    ctx.lng = lng;
    ctx.location_trusted = true;
  }
  return ctx;
}

}  // namespace orbitkeeper::devserver
