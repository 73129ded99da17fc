/*
 * Builds and starts the tray inside failure_of, so an exception from either becomes one logged
 * line. A failed build answers nullptr, and the agent runs on without a tray.
 */
#include "agent/tray/tray_start.h"

#include "agent/run_guarded.h"

namespace orbitkeeper {

std::shared_ptr<TrayApp> initialize_tray(const std::function<std::shared_ptr<TrayApp>()>& make,
                                         const LogFn& log) {
  std::shared_ptr<TrayApp> tray;
  // failure_of hands back the failure's text when make fails, and tray then stays null.
  if (auto failure = failure_of([&] { tray = make(); })) {
    if (log) log("tray: could not initialize (" + *failure + ")");
    return nullptr;
  }
  return tray;
}

void start_tray(TrayApp& tray, const LogFn& log) {
  if (auto failure = failure_of([&] { tray.start(); })) {
    if (log) log("tray unavailable (" + *failure + ")");
  }
}

}  // namespace orbitkeeper
