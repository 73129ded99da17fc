// An install under a prefix: its programs in bin/, its resources in
// share/orbitkeeper, its units in lib/systemd.

#include "watchdog/install_layout.h"

namespace orbitkeeper {

namespace fs = std::filesystem;

fs::path install_root(const fs::path& executable) { return executable.parent_path().parent_path(); }

std::vector<fs::path> install_entries(const fs::path&) {
  // Only the install's own files: its programs share their folder with every
  // other program of the system, which is not ours to copy or restore. The
  // units are among them, so a deleted unit comes back as a file.
  return {"bin/orbitkeeper",
          "bin/orbitkeeper-watchdog",
          "bin/orbitkeeperctl",
          "share/orbitkeeper",
          "lib/systemd/user/orbitkeeper.service",
          "lib/systemd/system/orbitkeeper-watchdog.service"};
}

}  // namespace orbitkeeper
