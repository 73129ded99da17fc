#pragma once
// Idle time from logind, where the display server tells no client about
// input (a Wayland compositor without ext-idle-notify).

#include <mutex>
#include <optional>

#include "agent/sensing/idle_probe.h"
#include "os/linux/dbus_connection.h"

namespace orbitkeeper {

/// The session's IdleHint and IdleSinceHintMonotonic, which the desktop sets
/// once nobody has touched keyboard or mouse for its own idle delay. So the
/// answer is the time since the desktop declared the session idle, which is
/// shorter than the time since input by that delay, and 0 while the session
/// is not idle. Asks logind on the system bus (the caller's own session,
/// "auto") each call, waiting at most IDLE_CALL_TIMEOUT_MS for each answer;
/// nullopt when logind does not answer.
class LogindIdleProbe final : public IdleProbe {
 public:
  std::optional<double> seconds_since_input() override;

 private:
  std::mutex mutex_;
  // The probe's own connection: GLib's shared one would end the agent when
  // the bus goes away.
  ConnectionPtr system_bus_;
};

inline constexpr int IDLE_CALL_TIMEOUT_MS = 500;

}  // namespace orbitkeeper
