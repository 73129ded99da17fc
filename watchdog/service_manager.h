#pragma once
// Word to the service manager that started the watchdog: that start-up is
// done, and after every pass that the watchdog still makes progress, so one
// stuck in a pass is killed and started again. Each operating system's
// adapter folder implements these; where no service manager asked for word
// (a run by hand, a test) they do nothing.

namespace orbitkeeper {

/// Start-up is done. Never throws; any thread.
void tell_service_manager_ready();

/// A pass has finished; the manager's liveness timer starts again. Never
/// throws; any thread.
void tell_service_manager_alive();

}  // namespace orbitkeeper
