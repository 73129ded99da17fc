#pragma once
// orbitkeeperctl's commands: status, enable, disable and cancel for the user,
// and the installer's setup entry. Nothing here talks to the network.

#include <ostream>
#include <string>
#include <vector>

namespace orbitkeeper {

/// Runs the tool with its arguments (program name excluded), printing to out;
/// the exit code.
int run_ctl(const std::vector<std::string>& args, double wall_now, std::ostream& out);

/// "Disable pending: takes effect in {m}m{s}s (at HH:MM:SS)." and the lines
/// around it, the disable part of status; on a managed install the time is
/// the watchdog's (root's delay from when it saw the request). The exit code:
/// 1 for a request whose own delay is negative or longer than a week.
int disable_status(double wall_now, std::ostream& out);

}  // namespace orbitkeeper
