#pragma once
// The position source used until a platform locator is wired in: it never has a
// fix, so heartbeats say why ("no fix yet", or switched off when disabled).

#include "agent/location/location_source.h"

namespace orbitkeeper {

class NoLocation final : public LocationSource {
 public:
  explicit NoLocation(bool enabled) : enabled_(enabled) {}
  bool available() const override { return enabled_; }
  std::optional<LocationFix> current() override { return std::nullopt; }
  std::optional<double> fix_age() const override { return std::nullopt; }
  bool fix_confirmed() const override { return false; }
  std::optional<LocationReading> reading() const override { return std::nullopt; }
  std::optional<std::string> last_error() const override { return std::nullopt; }
  void invalidate(const std::string&) override {}
  bool refresh_pending() const override { return false; }
  bool take_update() override { return false; }

 private:
  bool enabled_;
};

}  // namespace orbitkeeper
