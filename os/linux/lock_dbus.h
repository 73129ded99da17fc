#pragma once
// Whether the session is locked or a screensaver runs, asked over D-Bus.

#include <memory>
#include <mutex>

#include "agent/sensing/lock_probe.h"
#include "os/linux/dbus_connection.h"

namespace orbitkeeper {

/// Asks the display server's own screensaver first when one is given (a
/// locker may tell nobody on D-Bus), then the desktop's
/// org.freedesktop.ScreenSaver (GetActive) on the session bus, then logind's
/// LockedHint of this user's session on the system bus. Each D-Bus call waits
/// at most LOCK_CALL_TIMEOUT_MS; any answer it cannot get counts as "not
/// locked".
class DbusLockProbe final : public LockProbe {
 public:
  explicit DbusLockProbe(std::unique_ptr<LockProbe> display_saver = nullptr);
  bool is_screensaver_or_locked() override;

 private:
  std::mutex mutex_;
  std::unique_ptr<LockProbe> display_saver_;
};

inline constexpr int LOCK_CALL_TIMEOUT_MS = 500;

}  // namespace orbitkeeper
