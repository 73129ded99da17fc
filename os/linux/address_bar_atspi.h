#pragma once
// The browser's address bar through the AT-SPI accessibility tree.

#include "agent/sensing/address_bar.h"
#include "common/log.h"
#include "os/linux/gtk_thread_errand.h"

namespace orbitkeeper {

/// Reads the address bar of the window in front: the accessible window of
/// the process that owns it, or, when the window system names no process
/// (front.pid 0, as on Wayland), the window its application marks active,
/// named like the window in front. Browsers publish their tree only while
/// assistive technology is enabled for the session, so the constructor asks
/// the session to enable it (org.a11y.Status IsEnabled); browsers already
/// running notice the change.
///
/// Every libatspi call runs on the GTK thread (see atspi_tree.h): the
/// caller hands the lookup there and waits a bounded time. Without a running
/// GTK loop the facility is unavailable.
class AtspiAddressBar final : public AddressBar {
 public:
  explicit AtspiAddressBar(LogFn log);
  AddressBarReading read_address_bar(const FrontWindow& front) override;

 private:
  LogFn log_;
  GtkThreadErrand errand_;
};

}  // namespace orbitkeeper
