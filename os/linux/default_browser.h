#pragma once
// Opening a link in the user's default browser.

#include <optional>
#include <string>

namespace orbitkeeper {

/// Hands url to xdg-open (an argument vector, never a shell) and returns at
/// once: the browser it starts belongs to nobody here and is never waited
/// for. nullopt when xdg-open started, else why not.
std::optional<std::string> open_in_default_browser(const std::string& url);

}  // namespace orbitkeeper
