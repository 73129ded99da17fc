#pragma once
// A Shield lays one page over every attached display: one frameless,
// always-on-top, full-screen window per display, kept matched to the displays
// until it is dismissed. A cover is friction, not a lock: a window the user
// manages to close is put back at once.

#include <functional>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "agent/covers/shield_bridge.h"
#include "agent/covers/shield_screens.h"
#include "agent/covers/web_view_host.h"
#include "common/log.h"

namespace orbitkeeper {

/// Period of the display re-check while a shield is up.
inline constexpr double DISPLAY_REFRESH_SECONDS = 3.0;

/// Word for this machine on the login page.
inline constexpr const char* DEVICE_NOUN = "PC";
/// Operating-system label on the login page.
inline constexpr const char* OS_LABEL = "Linux";

/// Renders the page for one window. Countdown covers pass one, so a display
/// attached later shows the time actually left.
using PageProducer = std::function<std::string()>;
/// A finished page, or a producer called once for every window created.
using PageSource = std::variant<std::string, PageProducer>;

class Shield {
 public:
  /// host may be null (no web-view host: covers cannot appear), and then
  /// host_failure says why. The host must outlive the shield.
  /// refresh_seconds is the display re-check period while up.
  Shield(LogFn log, WebViewHost* host, std::string host_failure = {},
         double refresh_seconds = DISPLAY_REFRESH_SECONDS);
  /// Dismisses.
  ~Shield();
  Shield(const Shield&) = delete;
  Shield& operator=(const Shield&) = delete;

  /// Raises the page over every display and answers whether at least one
  /// window is up. While already up it only reconciles and answers true: the
  /// page and handler given now are ignored (dismiss first for another page).
  /// Without a host it logs a line beginning "cover unavailable" and answers
  /// false. Any thread but the host's GUI thread.
  bool present(PageSource html, MessageHandler on_message);

  /// Brings the windows in line with the displays now; nothing while down.
  void reconcile();

  /// Runs the snippet in every window, without waiting or reading a result;
  /// a snippet sent while no window is up is lost. Never waits for the lock
  /// that window creation holds.
  void evaluate_js(const std::string& js) const;

  /// Takes every window down; harmless while down. The refresh thread of the
  /// raise ends at its next wake, which this call brings about at once.
  void dismiss();

  /// True from present until dismiss, even when no window could be made.
  bool visible() const;

  /// The live cover windows, a snapshot.
  std::vector<WindowId> windows() const;

 private:
  // The state lives in a shared core: the refresh thread (a daemon, one per
  // raise) and the host's closed-window callbacks hold on to it, so neither
  // can outlive what they touch.
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace orbitkeeper
