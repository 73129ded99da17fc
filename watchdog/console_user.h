#pragma once
// Who sits at the console, for the watchdog that runs as a system service.
// The operating system's adapter folder implements it.

#include <optional>
#include <string>

namespace orbitkeeper {

/// The user of the active console session, or nullopt when there is none
/// (the sign-in screen). A lookup that fails gives nullopt with the reason in
/// failure.
std::optional<std::string> console_user(std::string& failure);

}  // namespace orbitkeeper
