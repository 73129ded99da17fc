#pragma once
// Whether a rule applies here and now: the weekly window, the Wi-Fi networks
// and the place of its activation qualifiers, judged against the context the
// device's last heartbeat reported. The agent judges declared zones with the
// same rules; the service takes a reported position at face value, so a part
// whose position is missing simply fails.

#include <optional>
#include <string>

#include "common/json.h"

namespace orbitkeeper::devserver {

struct ActivationContext {
  std::optional<std::string> ssid;
  int tz_offset_minutes = 0;
  std::optional<double> lat, lng;
};

/// Every part the qualifier carries holds; a qualifier without parts holds.
bool qualifier_holds(const Json& qualifier, const ActivationContext& ctx, double now_utc);
/// No qualifiers → always; otherwise any one qualifier holds.
bool activation_holds(const Json& activation, const ActivationContext& ctx, double now_utc);
/// A short human text for the tray ("always", "Mon-Fri 09:00-17:00", ...).
std::string activation_summary(const Json& activation);
/// The context stored from a heartbeat body.
ActivationContext context_from_json(const Json& stored);
/// Great-circle distance in metres.
double haversine_m(double lat1, double lng1, double lat2, double lng2);

}  // namespace orbitkeeper::devserver
