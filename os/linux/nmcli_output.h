#pragma once
// Reading nmcli's terse output. Plain text work with no system calls, kept
// apart from the probe that runs the tool so that it can be tested anywhere.

#include <optional>
#include <string>

namespace orbitkeeper {

/// The name of the network in use in the output of
/// "nmcli -t -f IN-USE,SSID dev wifi list": the first line whose IN-USE field
/// is "*" and whose SSID, unescaped and trimmed, is not empty. nullopt when
/// no such line exists (not on Wi-Fi).
std::optional<std::string> active_ssid_from_nmcli(const std::string& output);

}  // namespace orbitkeeper
