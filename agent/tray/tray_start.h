#pragma once
// Bringing the tray up without letting it take the agent down: a tray that
// cannot be built or started is logged, and the agent keeps monitoring
// without one.

#include <functional>
#include <memory>

#include "agent/tray/tray_app.h"
#include "common/log.h"

namespace orbitkeeper {

/// Builds the tray through make, which constructs it with everything it owns
/// (its dialog thread included). A failure is logged as "tray: could not
/// initialize (" + the failure + ")" and answers nullptr: the agent then runs
/// without a tray. Main thread.
std::shared_ptr<TrayApp> initialize_tray(const std::function<std::shared_ptr<TrayApp>()>& make,
                                         const LogFn& log);

/// Starts a built tray: its icon, state loop and login prompt. A failure is
/// logged as "tray unavailable (" + the failure + ")", and the caller goes on
/// without the icon. Once the toolkit's loop runs.
void start_tray(TrayApp& tray, const LogFn& log);

}  // namespace orbitkeeper
