#pragma once
// Runs a piece of work on a short-lived, named, detached thread: the one way
// fire-and-forget writes (reports, page and card requests) leave the caller's
// thread, so neither the scan loop nor a page ever waits on the network.

#include <functional>
#include <string>

#include "common/log.h"

namespace orbitkeeper {

/// Starts work on its own thread named name (at most 15 characters kept). A
/// failure escaping work is logged through log as name + " failed: " + what.
void run_in_background(const std::string& name, std::function<void()> work, LogFn log = {});

}  // namespace orbitkeeper
