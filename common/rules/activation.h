#pragma once
// Activation qualifiers: whether a weekly window, a set of Wi-Fi networks and
// a place hold for a context. Pure and clock-free (the caller passes the
// time), so the agent's declared zones and Every Use prompt and the
// development service's rules judge exactly alike.
//
// The agent's own decisions are three-valued: a place can only be judged from
// a position the agent vouches for, and a qualifier that hinges on one it
// cannot vouch for is undecided (nullopt). The two-valued forms take a
// position in the context at face value, as the service does with the one a
// heartbeat reported.

#include <optional>
#include <set>
#include <string>

#include "common/json.h"

namespace orbitkeeper {

/// The radius of a place that gives none (or zero, a negative or a non-number).
inline constexpr double DEFAULT_PLACE_RADIUS_M = 200;
/// How many Every Use qualifiers are examined, in order.
inline constexpr size_t EVERY_USE_MAX_QUALIFIERS = 5;

struct ActivationContext {
  std::optional<std::string> ssid;  ///< the current Wi-Fi name; nullopt when not known or not on Wi-Fi
  int tz_offset_minutes = 0;        ///< local offset from UTC, east positive
  bool location_trusted = false;    ///< lat/lng were measured since the last invalidation and are fresh
  std::optional<double> lat, lng;   ///< degrees
};

/// One qualifier: true, false, or nullopt when only an untrusted position
/// could decide it. A failing window or Wi-Fi part decides even then; a
/// qualifier without parts holds; anything but a map is false.
std::optional<bool> qualifier_state(const Json& qualifier, const ActivationContext& ctx,
                                    double now_utc);

/// The two-valued form: the context's position taken at face value.
bool zone_qualifier_holds(const Json& qualifier, const ActivationContext& ctx, double now_utc);

struct ZonesState {
  std::set<std::string> inside;   ///< zone ids (see zone_id_text) some qualifier holds for
  std::set<std::string> unknown;  ///< none holds, but one is undecided
};

/// Declared warning zones (a list of maps): archived zones, zones without an
/// id and zones without qualifiers (always on, so never entered) are in
/// neither set.
ZonesState zones_state(const Json& zones, const ActivationContext& ctx, double now_utc);

/// The two-valued form of zones_state: the ids of the zones inside.
std::set<std::string> zones_active(const Json& zones, const ActivationContext& ctx, double now_utc);

/// The Every Use prompt's activation: true when it has no qualifier with a
/// non-empty part (no scope means always); otherwise the first
/// EVERY_USE_MAX_QUALIFIERS of those decide: any true is true, else an
/// undecided one makes it nullopt, else false.
std::optional<bool> every_use_state(const Json& activation, const ActivationContext& ctx,
                                    double now_utc);

/// A zone's id as text (a text id as it is, a number in its JSON form), the
/// form zone sets and warning keys hold; nullopt when it has neither.
std::optional<std::string> zone_id_text(const Json& zone);

}  // namespace orbitkeeper
