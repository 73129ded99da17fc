#pragma once
// The name of the program a process runs, as the window in front reports it
// whichever window system told us the process.

#include <string>

namespace orbitkeeper {

/// The base name without extension of the executable running as pid, read
/// from /proc; "" when it cannot be read (another user's process, gone).
std::string process_app_name(long pid);

}  // namespace orbitkeeper
