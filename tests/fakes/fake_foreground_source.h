#pragma once
// A foreground window the test sets by hand.

#include "agent/sensing/foreground_source.h"

namespace orbitkeeper::testing {

class FakeForegroundSource final : public ForegroundSource {
 public:
  FrontWindow front;
  FrontWindow front_context() override { return front; }
};

}  // namespace orbitkeeper::testing
