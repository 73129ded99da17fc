#pragma once
// What the scan loop tells the tray while it runs.

namespace orbitkeeper {

class TrayPort {
 public:
  virtual ~TrayPort() = default;
  /// Blinks the icon for a captured frame. Never throws; any thread.
  virtual void flash_capture() = 0;
  /// Shifts the icon to the warning colour (on) or back. Never throws; any thread.
  virtual void set_warning_tint(bool on) = 0;
};

}  // namespace orbitkeeper
