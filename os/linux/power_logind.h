#pragma once
// Power and session events from logind on the system bus.

#include <memory>
#include <string>

#include "agent/monitor/power_listener.h"
#include "common/log.h"

namespace orbitkeeper {

/// How long start() waits for the listener to be ready.
inline constexpr int POWER_LISTENER_START_SECONDS = 5;

/// The logind listener: the Manager's PrepareForSleep gives suspend and
/// resume; this session's Lock and Unlock signals and its LockedHint give
/// lock and unlock, each only when the state changes. Events arrive on the
/// thread "power-listener". nullptr with the reason in failure when the
/// system bus or logind cannot be reached. The factory's shape, with the log:
/// `[log](PowerHandlers h, std::string& f) { return make_power_listener(log, h, f); }`.
std::unique_ptr<PowerListener> make_power_listener(LogFn log, PowerHandlers handlers,
                                                   std::string& failure);

}  // namespace orbitkeeper
