#pragma once
// The browser's address bar through the AT-SPI accessibility tree.

#include <memory>
#include <mutex>

#include "agent/sensing/address_bar.h"
#include "common/log.h"

namespace orbitkeeper {

/// Reads the address bar of the foreground window's process. Browsers publish
/// their tree only while assistive technology is enabled for the session, so
/// the constructor asks the session to enable it (org.a11y.Status IsEnabled).
///
/// libatspi keeps unlocked caches that the D-Bus messages it dispatches
/// update, and it dispatches them on GLib's default main context, which the
/// GTK thread runs (GTK's own accessibility bridge shares the connection).
/// So every libatspi call runs on the GTK thread too: the caller posts the
/// walk there and waits a bounded time. Without a running GTK loop the
/// facility is unavailable.
class AtspiAddressBar final : public AddressBar {
 public:
  explicit AtspiAddressBar(LogFn log);
  AddressBarReading read_address_bar(const FrontWindow& front) override;

  struct Lookup;

 private:
  LogFn log_;
  std::mutex mutex_;
  /// The lookup handed to the GTK thread last; a new one is refused while it
  /// still runs, so a hung browser never piles up walks there.
  std::shared_ptr<Lookup> last_;
};

/// Descendant levels searched below the window. Chromium's tree on Linux
/// holds its address bar 7 levels below the window (one more than its tree
/// on Windows), so 6 levels would never reach it.
inline constexpr int ADDRESS_BAR_MAX_DEPTH = 8;
/// Time a walk may spend in the tree. A window with many tabs holds hundreds
/// of elements before the toolbar, so the walk is bounded by time rather than
/// by a count of elements.
inline constexpr int ADDRESS_BAR_WALK_BUDGET_MS = 1000;
/// Time-out of each accessibility call, in milliseconds.
inline constexpr int ADDRESS_BAR_CALL_TIMEOUT_MS = 500;
/// How long the caller waits for the GTK thread to finish a walk: the budget,
/// one call that overruns it, and room for other work queued before it.
inline constexpr int ADDRESS_BAR_WAIT_MS = 3000;

}  // namespace orbitkeeper
