// Task Scheduler starts the watchdog's task and restarts it when it ends, but
// asks no program for a readiness or liveness word, so there is none to give.

#include "watchdog/service_manager.h"

namespace orbitkeeper {

void tell_service_manager_ready() {}

void tell_service_manager_alive() {}

}  // namespace orbitkeeper
