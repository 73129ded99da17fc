#include "agent/location/place_finder.h"

#include <optional>

#include "common/geo/fence_text.h"
#include "common/geo/geofix.h"
#include "common/clock.h"
#include "common/json.h"

namespace orbitkeeper::place_finder {

namespace {

const char* const ASK_REASON = "adding current location to a rule";

}  // namespace

LocationFix find(LocationSource& location, const std::function<void(const std::string&)>& say,
                 double timeout, std::function<void(double)> sleep, std::function<double()> now) {
  if (!sleep || !now) {
    auto clock = make_system_clock();
    if (!sleep) sleep = [clock](double seconds) { clock->sleep(seconds); };
    if (!now) now = [clock] { return clock->wall(); };
  }
  auto tell = [&](const std::string& line) {
    if (say) say(line);
  };

  if (!location.available()) throw PlaceError("This machine can't report a location right now.");
  location.invalidate(ASK_REASON);
  const double asked = now();
  tell("Getting a location…");

  Json accepted = Json::array();
  std::optional<double> last_at;
  while (now() < asked + timeout) {
    location.current();
    // Only a measurement taken since asking counts, and the same one polled
    // twice must never pass for two readings that agree.
    auto r = location.reading();
    if (r && r->at && *r->at >= asked && r->at != last_at) {
      last_at = r->at;
      accepted.push_back({{"lat", r->fix.lat},
                          {"lng", r->fix.lng},
                          {"accuracyM", r->fix.accuracy_m},
                          {"at", *r->at}});
      tell(accepted.size() == 1 ? "Got one reading, confirming…" : "Checking…");
      SettleResult s = settle(accepted, now());
      if (s.status == SettleStatus::unstable)
        throw PlaceError("Those readings are " + whole_metres(*s.metres_apart) +
                         "m apart — are you moving? Stand still for a moment and try again.");
      if (s.status == SettleStatus::settled) {
        if (too_vague(s.fix->accuracy_m)) throw PlaceError(too_rough_message(s.fix->accuracy_m));
        return *s.fix;
      }
    }
    // The provider's next routine read is a minute away, far past the
    // search's end: once a reading is in and nothing is on its way (the last
    // read may have brought the same measurement again), ask for the next.
    if (!accepted.empty() && !location.refresh_pending()) location.invalidate(ASK_REASON);
    if (accepted.empty()) {
      if (auto error = location.last_error())
        throw PlaceError("Couldn't get a location fix: " + *error);
    }
    sleep(POLL_SECONDS);
  }
  if (!accepted.empty())
    throw PlaceError(
        "Only got one reading, and one isn't enough to place a rule. Try again in a moment.");
  throw PlaceError("Couldn't get a location fix in time. Check location permission and try again.");
}

}  // namespace orbitkeeper::place_finder
