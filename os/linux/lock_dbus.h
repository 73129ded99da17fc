#pragma once
// What the system says about a lock: the display server's own screensaver,
// and the lock that session services claim over D-Bus.

#include <memory>
#include <mutex>

#include "agent/sensing/lock_probe.h"
#include "os/linux/dbus_connection.h"

namespace orbitkeeper {

/// The screen saver signal comes from the display server's own screensaver
/// when one is given (a locker may tell nobody on D-Bus). The claimed lock is
/// the desktop's org.freedesktop.ScreenSaver (GetActive) on the session bus,
/// else logind's LockedHint of this user's session on the system bus: any
/// process of the user can answer the one or set the other, so the core
/// weighs it against the screen. Each D-Bus call waits at most
/// LOCK_CALL_TIMEOUT_MS; any answer it cannot get counts as "not locked".
class DbusLockProbe final : public LockProbe {
 public:
  explicit DbusLockProbe(std::unique_ptr<LockProbe> display_saver = nullptr);
  LockSignals lock_signals() override;

 private:
  std::mutex mutex_;
  std::unique_ptr<LockProbe> display_saver_;
  // Connections of the probe's own: GLib's shared one would end the agent
  // when the bus goes away.
  ConnectionPtr session_bus_;
  ConnectionPtr system_bus_;
};

inline constexpr int LOCK_CALL_TIMEOUT_MS = 500;

}  // namespace orbitkeeper
