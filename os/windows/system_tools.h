#pragma once
// The system's own places: its tools, named by their full path under the
// system folder, and the folder of the users' profiles.
// The watchdog runs as the system account: a tool looked up on PATH would let
// anyone who can write a folder on PATH run code with its rights.

#include <filesystem>
#include <string>

namespace orbitkeeper {

/// %SystemRoot% (C:\Windows when unset).
std::filesystem::path system_root();

/// The folder of the users' profiles: the parent of the public profile
/// (%PUBLIC%), as the profile service places both; C:\Users when unset.
std::filesystem::path profiles_root();

/// program (for example "schtasks.exe") in %SystemRoot%\System32.
std::string system_tool(const std::string& program);

}  // namespace orbitkeeper
