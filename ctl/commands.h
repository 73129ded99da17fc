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
/// around it: the disable part of status.
std::string disable_status(double wall_now);

}  // namespace orbitkeeper
