#pragma once
// The device's position from GeoClue2 on the system bus.

#include <string>

#include <gio/gio.h>

#include "agent/location/location_reader.h"

namespace orbitkeeper {

/// One read per call: a GeoClue client of our own asked for an exact position,
/// started, and waited on until it announces a location or the time is up,
/// then stopped. The time given bounds the whole read, the wait for Start's
/// answer (which comes only after the desktop's permission prompt) included.
/// Each call runs on a main context of its own on the calling thread, so it
/// never needs the GTK main loop.
class GeoclueLocationReader final : public LocationReader {
 public:
  /// desktop_id names the agent's .desktop file, which GeoClue's
  /// configuration and the desktop's location agent grant access by.
  explicit GeoclueLocationReader(std::string desktop_id = "orbitkeeper");
  LocationReadResult read_fix_once(double timeout_seconds) override;

 private:
  LocationReadResult read_on_context(GMainContext* context, double timeout_seconds);
  std::string desktop_id_;
};

/// GeoClue's exact accuracy level: the fences need about 100 m, and every
/// coarser level (street, about 1 km) is wider than that.
inline constexpr unsigned GEOCLUE_ACCURACY_EXACT = 8;

/// The sentence for a failed call to GeoClue, from GLib's text of the failure:
/// location switched off, the application refused, the service missing, or
/// anything else as "location read failed: …".
std::string geoclue_failure_text(const std::string& failure);

/// The GeoClue2 locator.
std::shared_ptr<LocationReader> make_location_reader();

}  // namespace orbitkeeper
