#pragma once
// Power and session notifications: suspend, resume, lock and unlock, delivered
// on the listener's own thread. An absent handler ignores its event.

#include <functional>
#include <memory>
#include <string>

#include "common/log.h"

namespace orbitkeeper {

struct PowerHandlers {
  std::function<void()> on_suspend;
  std::function<void()> on_resume;
  std::function<void()> on_lock;
  std::function<void()> on_unlock;
};

class PowerListener {
 public:
  virtual ~PowerListener() = default;
  /// Starts delivering events to the handlers; false when it could not start.
  /// A second call while listening answers true and starts nothing new.
  virtual bool start() = 0;
  /// Stops delivering events; any thread. The destructor stops too.
  virtual void stop() = 0;
};

/// Builds a listener, or nullptr with the reason in `failure` when the facility
/// cannot be loaded on this machine.
using PowerListenerFactory =
    std::function<std::unique_ptr<PowerListener>(PowerHandlers handlers, std::string& failure)>;

}  // namespace orbitkeeper
