#pragma once
// Power and session notifications: suspend, resume and unlock, delivered on the
// listener's own thread.

#include <functional>
#include <memory>
#include <string>

namespace orbitkeeper {

struct PowerHandlers {
  std::function<void()> on_suspend;
  std::function<void()> on_resume;
  std::function<void()> on_unlock;
};

class PowerListener {
 public:
  virtual ~PowerListener() = default;
  /// Starts delivering events to the handlers; false when it could not start.
  virtual bool start() = 0;
};

/// Builds a listener, or nullptr with the reason in `failure` when the facility
/// cannot be loaded on this machine.
using PowerListenerFactory =
    std::function<std::unique_ptr<PowerListener>(PowerHandlers handlers, std::string& failure)>;

}  // namespace orbitkeeper
