#pragma once
// A development run reads KEY=VALUE lines from a .env file in the source tree
// into its environment, so a desk can keep local settings (such as the demo
// password) out of the shell. Installed builds never read one.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace orbitkeeper {

/// The assignments of a .env text: "KEY=VALUE" lines, an optional "export "
/// prefix, blank lines and "#" comments skipped, one pair of matching quotes
/// around the value removed. Lines without a valid name are ignored.
std::vector<std::pair<std::string, std::string>> parse_dotenv(const std::string& text);

/// In a development run, sets each assignment of the source tree's .env that
/// the environment does not already hold. Missing file: nothing happens.
void load_dotenv_for_development();

}  // namespace orbitkeeper
