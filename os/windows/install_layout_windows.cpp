// An install is one folder: the agent, the watchdog, the control tool and
// their resources side by side, and nothing of anyone else's.

#include <algorithm>

#include "watchdog/install_layout.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

fs::path install_root(const fs::path& executable) { return executable.parent_path(); }

std::vector<fs::path> install_entries(const fs::path& root) {
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(root)) entries.push_back(entry.path().filename());
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace orbitkeeper
