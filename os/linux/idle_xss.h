#pragma once
// Seconds since the last input, from the X server's screen-saver extension.

#include <memory>
#include <mutex>

#include "agent/sensing/idle_probe.h"

namespace orbitkeeper {

class X11Display;

class XssIdleProbe final : public IdleProbe {
 public:
  XssIdleProbe();
  ~XssIdleProbe() override;
  std::optional<double> seconds_since_input() override;

 private:
  std::mutex mutex_;
  std::unique_ptr<X11Display> display_;
};

}  // namespace orbitkeeper
