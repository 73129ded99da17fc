#pragma once
// A foreground window the test sets by hand.

#include <optional>
#include <stdexcept>
#include <string>

#include "agent/sensing/foreground_source.h"

namespace orbitkeeper::testing {

class FakeForegroundSource final : public ForegroundSource {
 public:
  FrontWindow front;
  /// When set, front_context throws it: a port breaking its promise, which
  /// only the scan loop's catch-all stands between and the process.
  std::optional<std::string> failure;
  FrontWindow front_context() override {
    if (failure) throw std::runtime_error(*failure);
    return front;
  }
};

}  // namespace orbitkeeper::testing
