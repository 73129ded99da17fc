#pragma once
// Power and session events from logind on the system bus.

#include <memory>
#include <string>

#include "agent/monitor/power_listener.h"
#include "common/log.h"

namespace orbitkeeper {

/// How long start() waits for the listener to be ready.
inline constexpr int POWER_LISTENER_START_SECONDS = 5;

// make_power_listener (declared with the port) builds the logind listener.

}  // namespace orbitkeeper
