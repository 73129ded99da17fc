/*
 * Gives a whole managed section with LF endings, plain user lines to keep outside it, and three
 * refusal texts to compare against.
 */
#pragma once
// Hosts-file content and refusals the section's tests share.

#include <string>

namespace orbitkeeper::testing::hosts_samples {

// Each blocked domain takes two lines, one IPv4 and one IPv6, between the markers.
inline const std::string SECTION_LF =
    "# BEGIN ORBITKEEPER DOMAINS\n0.0.0.0 example.com\n:: example.com\n# END ORBITKEEPER DOMAINS\n";
inline const std::string USER_LINES = "127.0.0.1 localhost\n::1 localhost ip6-localhost\n";
inline constexpr const char* USER_OWNED = "A requested hostname has an existing user-owned hosts entry";
inline constexpr const char* MALFORMED = "Malformed Orbitkeeper hosts section; leaving file unchanged";
inline constexpr const char* INVALID = "Invalid domain policy";

}  // namespace orbitkeeper::testing::hosts_samples
