#pragma once
// The plain-language explanation of a cover's reason tag (the REASON panel).

#include <optional>
#include <string>

namespace orbitkeeper {

/// The explanation of a reason tag, naming the rule when one is given; a tag
/// of a kind it does not know ("Blocked website: " + host) comes back as is.
std::string humanize_reason(const std::optional<std::string>& reason,
                            const std::optional<std::string>& rule);

}  // namespace orbitkeeper
