#pragma once
// Rule activation on the device: the context rule qualifiers are judged
// against, the declared warning zones the device enters and leaves, and the
// short hold of scans while a place-scoped account waits for a position it
// can trust.
//
// Threads: check_declared_zones and location_hold run on the scan-loop
// thread, which alone touches the zones' state; activation_context keeps no
// state and answers on any thread (the mission workers ask it too).

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include "agent/location/location_source.h"
#include "agent/service/server_client.h"
#include "common/clock.h"
#include "common/json.h"
#include "common/log.h"
#include "common/rules/activation.h"

namespace orbitkeeper {

/// Longest time a place-scoped account holds its scans while no trusted
/// position has landed since the last wake.
inline constexpr double LOCATION_HOLD_MAX_SECONDS = 120;

/// What the zones reach of the other concerns, filled by the Monitor's wiring.
struct ZoneHooks {
  /// The account's settings from the service's last reply (a map).
  std::function<Json()> settings;
  /// Whether a zone's card may show now: no cover and no card on screen.
  std::function<bool()> screen_free;
  /// Marks a warning as fired under its key; false when it already was.
  std::function<bool(const std::string& key)> claim_warning;
  /// Forgets a fired warning, so that it may fire again.
  std::function<void(const std::string& key)> rearm_warning;
  /// Whether a session mission runs now.
  std::function<bool()> on_mission;
  /// Whether the zone's pre-chosen actions include the mission prompt.
  std::function<bool(const std::optional<std::string>& zone_id)> zone_offers_mission;
  /// Raises the warning card (or, journal, the journaling card) for a warning.
  std::function<void(const std::string& line, const std::string& detail, bool offer_mission,
                     const std::optional<std::string>& plan,
                     const std::optional<std::string>& message, bool journal,
                     const std::optional<std::string>& zone_id, const std::string& key)>
      raise_warning_card;
};

class Zones {
 public:
  /// server outlives the zones; location may be null (no provider).
  Zones(ServerClient& server, std::shared_ptr<LocationSource> location,
        std::shared_ptr<Clock> clock, LogFn log, ZoneHooks hooks);

  /// The Wi-Fi name of the last heartbeat, the offset from UTC, and the
  /// position when the location provider vouches for it.
  ActivationContext activation_context();
  /// Tracks which declared zones the device is in and fires each zone once
  /// per entry: a warning event, and a card when nothing else is on screen.
  void check_declared_zones();
  /// True while this pass's scan waits for a trusted position (place-scoped
  /// accounts only, at most LOCATION_HOLD_MAX_SECONDS per untrusted stretch).
  bool location_hold();
  /// Puts up the warning card of a declared zone the device just entered.
  void show_zone_warning_card(const Json& zone);

  /// Ids of the declared zones the device is taken to be in.
  const std::set<std::string>& inside() const { return inside_; }
  /// Monotonic start of the scans' hold for a position; nullopt when none holds.
  std::optional<double> hold_since() const { return hold_since_; }

 private:
  void log(const std::string& msg) const {
    if (log_) log_(msg);
  }

  ServerClient& server_;
  std::shared_ptr<LocationSource> location_;
  std::shared_ptr<Clock> clock_;
  LogFn log_;
  ZoneHooks hooks_;
  std::set<std::string> inside_;
  std::optional<double> hold_since_;
  bool hold_ran_out_logged_ = false;  ///< the hold's bound was logged for this stretch
};

}  // namespace orbitkeeper
