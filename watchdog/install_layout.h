#pragma once
// Where an install lives and which of its files are its own, for the backup
// the watchdog restores deleted files from. The operating system's adapter
// folder implements it.

#include <filesystem>
#include <vector>

namespace orbitkeeper {

/// The root of the install the running watchdog executable belongs to.
std::filesystem::path install_root(const std::filesystem::path& executable);

/// The install's own entries, relative to root, that the watchdog backs up
/// and restores; root is the install or its copy in the backup.
std::vector<std::filesystem::path> install_entries(const std::filesystem::path& root);

}  // namespace orbitkeeper
