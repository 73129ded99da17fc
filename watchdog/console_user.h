#pragma once
// Who sits at the console, for the watchdog that runs as a system service.
// The operating system's adapter folder implements it.

#include <optional>
#include <string>

namespace orbitkeeper {

/// The user of the active session on seat0, or nullopt when there is none
/// (the sign-in screen). A lookup that fails (no logind) gives nullopt with
/// the reason in failure.
std::optional<std::string> active_seat_user(std::string& failure);

}  // namespace orbitkeeper
