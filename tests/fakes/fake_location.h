/*
 * Answers every LocationSource query from public fields the test sets directly. enabled decides
 * availability and what current() gives, while fix decides the age, confirmation and reading.
 */
#pragma once
// A position source whose answers the test sets, recording every invalidation.

#include <string>
#include <vector>

#include "agent/location/location_source.h"

namespace orbitkeeper::testing {

class FakeLocation final : public LocationSource {
 public:
  bool available() const override { return enabled; }
  std::optional<LocationFix> current() override { return enabled ? fix : std::nullopt; }
  std::optional<double> fix_age() const override { return fix ? age : std::nullopt; }
  // confirmed starts true, so setting fix alone gives a confirmed reading.
  bool fix_confirmed() const override { return fix && confirmed; }
  std::optional<LocationReading> reading() const override {
    if (!fix) return std::nullopt;
    return LocationReading{*fix, measured_at};
  }
  std::optional<std::string> last_error() const override { return error; }
  // The reason is recorded even when disabled, but only an enabled source starts a refresh and
  // clears the last error.
  void invalidate(const std::string& reason) override {
    invalidations.push_back(reason);
    if (!enabled) return;
    pending = true;
    error.reset();
  }
  bool refresh_pending() const override { return pending; }
  // Reports an update once, then clears it, so the next call is false until the test sets updated
  // again.
  bool take_update() override {
    bool was = updated;
    updated = false;
    return was;
  }

  bool enabled = true;
  std::optional<LocationFix> fix;
  std::optional<double> age;
  bool confirmed = true;
  std::optional<double> measured_at;
  std::optional<std::string> error;
  bool pending = false;
  bool updated = false;
  std::vector<std::string> invalidations;
};

}  // namespace orbitkeeper::testing
