#pragma once
// The agent's last line of defence: a failure that escapes everything else is
// logged and ends the process with a non-zero code, so that the session's
// service manager starts it again, instead of aborting with no trace.

#include <functional>
#include <optional>
#include <string>

#include "common/log.h"

namespace orbitkeeper {

/// Exit code of an agent that ended because something failed.
inline constexpr int EXIT_FAILED = 1;

/// Runs work; the text of a failure escaping it ("unknown failure" when it
/// is not a standard exception), or nullopt when it returned.
std::optional<std::string> failure_of(const std::function<void()>& work);

/// Runs work and answers its exit code. A failure escaping it is logged as
/// what + " failed: " + the failure + " — exiting." and answers EXIT_FAILED.
int run_guarded(const std::string& what, const std::function<int()>& work, const LogFn& log);

}  // namespace orbitkeeper
