#pragma once
// The browser's address bar through the AT-SPI accessibility tree.

#include <mutex>

#include "agent/sensing/address_bar.h"

namespace orbitkeeper {

/// Reads the address bar of the active top-level window. Browsers publish
/// their tree only while assistive technology is enabled for the session
/// (org.a11y.Status IsEnabled, or the browser's own switch).
class AtspiAddressBar final : public AddressBar {
 public:
  AddressBarReading read_address_bar() override;

 private:
  std::mutex mutex_;
  int init_result_ = -1;  ///< atspi_init's answer; -1 before the first call
};

/// Descendant levels searched below the window.
inline constexpr int ADDRESS_BAR_MAX_DEPTH = 6;
/// Nodes visited at most per walk, so a page with a huge tree stays cheap.
inline constexpr int ADDRESS_BAR_MAX_NODES = 400;
/// Time-out of each accessibility call, in milliseconds.
inline constexpr int ADDRESS_BAR_CALL_TIMEOUT_MS = 800;

}  // namespace orbitkeeper
